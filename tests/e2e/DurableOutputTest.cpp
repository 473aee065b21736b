// SPDX-License-Identifier: MIT
// What `foliotag run`, `proof -o` and `settings export` have written is on disk when they
// return: a power cut right after (the file system shut down without writing out its log, then
// mounted again) leaves every output whole and numbered, the proof and the settings file as
// written. A killed export leaves the old settings file or the whole new one.
#include "support/EpsBuilder.h"
#include "support/LoopMount.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// Every file of a folder by name, hidden ones included.
Files FilesIn(const std::string& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "";
    return files;
}

// How the files differ from those expected, name by name; empty when they are the same.
std::string Differences(const Files& files, const Files& expected)
{
    std::string differences;
    for (const auto& [name, bytes] : expected) {
        const auto found = files.find(name);
        if (found == files.end())
            differences += " " + name + " missing;";
        else if (found->second.empty() && !bytes.empty())
            differences += " " + name + " empty;";
        else if (found->second.size() != bytes.size())
            differences += " " + name + " " + std::to_string(found->second.size()) + " bytes instead of " +
                           std::to_string(bytes.size()) + ";";
        else if (found->second != bytes)
            differences += " " + name + " other bytes;";
    }
    for (const auto& entry : files)
        if (expected.count(entry.first) == 0)
            differences += " " + entry.first + " not expected;";
    return differences;
}

// Everything written so far on the file system that holds folder goes to its device: what a
// test sets up before a power cut is still there after it.
void SyncAll(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << folder;
    EXPECT_EQ(::syncfs(fd), 0) << folder;
    ::close(fd);
}

// A settings file that differs from every export in every key, with sections of its own.
const std::string kOtherSettings = "; hand-written notes stay\r\n[keep]\r\nthis=1\r\n\r\n[position]\r\nMODE=1\r\n"
                                   "Y=10.000000\r\nLX=11.000000\r\nCX=12.000000\r\nRX=13.000000\r\n[font]\r\n"
                                   "lfHeight=-7\r\nlfWidth=7\r\nlfEscapement=7\r\nlfOrientation=7\r\nlfWeight=700\r\n"
                                   "lfItalic=1\r\nlfUnderline=1\r\nlfStrikeOut=1\r\nlfCharSet=0\r\nlfOutPrecision=1\r\n"
                                   "lfClipPrecision=1\r\nlfQuality=2\r\nlfPitchAndFamily=2\r\nlfFaceName=Courier\r\n"
                                   "PointSize=99\r\nBorder=1.000000\r\n[after]\r\nlast=2\r\n";

// dir is on the machine's own disk: the references.
class Durable : public ProgramTest {
protected:
    // A plan in folder of nine pages: grey pages of several sizes, the largest some megabytes,
    // and an RGB page, which is copied unchanged; its settings other than the defaults.
    std::string MakeJob(const std::string& folder)
    {
        fs::create_directories(folder);
        const std::string plan = folder + "/booklet.dai";
        std::vector<std::string> assign{"assign", plan, "--page", "1"};
        const int sizes[][2] = {{300, 220},  {1200, 900}, {640, 480},   {2480, 1754}, {0, 0},
                                {800, 1100}, {420, 300},  {1000, 1000}, {240, 180}};
        int page = 0;
        for (const auto& size : sizes) {
            EpsRecipe recipe;
            recipe.width = size[0] == 0 ? 300 : size[0];
            recipe.height = size[1] == 0 ? 220 : size[1];
            recipe.mode = size[0] == 0 ? 3 : 1;
            const std::string source = folder + "/page" + std::to_string(++page) + ".eps";
            WriteFile(source, BuildEps(recipe).bytes);
            assign.push_back(source);
        }
        EXPECT_EQ(Foliotag({"new", plan, "--pages", "12", "--quiet"}).status, 0);
        EXPECT_EQ(Foliotag(assign).status, 0);
        EXPECT_EQ(Foliotag({"numbering", plan, "--start", "3", "--align", "centre", "--quiet"}).status, 0);
        return plan;
    }

    // The outputs of the plan's run into a new folder on the machine's own disk.
    Files Reference(const std::string& plan, const std::string& name)
    {
        const std::string folder = dir.File(name);
        fs::create_directory(folder);
        const ProgramOutcome o = Foliotag({"run", plan, "--folder", folder});
        EXPECT_LE(o.status, 1) << o.err; // 1: the RGB page's message
        return FilesIn(folder);
    }
};

class PowerCut : public Durable, public ::testing::WithParamInterface<LoopFileSystem> {
protected:
    LoopMount disk{dir.Path(), 300ll << 20, GetParam()};

    void SetUp() override { ASSERT_TRUE(disk.Mounted()) << disk.Error(); }

    void CutAndRemount()
    {
        ASSERT_EQ(disk.CutPower(), "");
        ASSERT_EQ(disk.Remount(), "");
    }
};

TEST_P(PowerCut, EveryOutputOfARunIsOnDiskWithItsNumber)
{
    struct Case {
        const char* name;
        bool overGoodOutputs; // a run before, on disk
        bool save;            // the plan saved after the pages
    };
    const Case cases[] = {{"fresh outputs", false, false},
                          {"fresh outputs, the plan saved after them", false, true},
                          {"over good outputs", true, false},
                          {"over good outputs, the plan saved after them", true, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string job = disk.Path() + "/job" + std::to_string(++n);
        const std::string plan = MakeJob(job);
        const std::string out = job + "/out";
        fs::create_directory(out);
        const Files expected = Reference(plan, "reference" + std::to_string(n));
        ASSERT_EQ(expected.size(), 9u);
        if (c.overGoodOutputs) {
            EXPECT_LE(Foliotag({"run", plan, "--folder", out}).status, 1);
            ASSERT_EQ(Differences(FilesIn(out), expected), "");
        }
        SyncAll(job);

        std::vector<std::string> args{"run", plan, "--folder", out};
        if (c.save)
            args.push_back("--save");
        const ProgramOutcome o = Foliotag(args);
        EXPECT_LE(o.status, 1) << o.err;
        ASSERT_EQ(Differences(FilesIn(out), expected), "");
        const std::string savedPlan = ReadFile(plan);
        CutAndRemount();
        EXPECT_EQ(Differences(FilesIn(out), expected), "");
        EXPECT_TRUE(ReadFile(plan) == savedPlan);
    }
}

TEST_P(PowerCut, TheProofIsOnDiskAsWritten)
{
    const std::string job = disk.Path() + "/job";
    const std::string plan = MakeJob(job);
    const std::string pdf = job + "/proof.pdf";
    SyncAll(job);
    // The second proof replaces the first, which is on disk by then, and differs from it.
    for (const char* paper : {"a4", "a3"}) {
        SCOPED_TRACE(paper);
        const ProgramOutcome o = Foliotag({"proof", plan, "-o", pdf, "--paper", paper});
        ASSERT_LE(o.status, 1) << o.err;
        const std::string written = ReadFile(pdf);
        ASSERT_TRUE(written.starts_with("%PDF-") && written.find("%%EOF", written.size() - 8) != std::string::npos);
        CutAndRemount();
        EXPECT_TRUE(ReadFile(pdf) == written)
            << "after the cut: " << ReadFile(pdf).size() << " bytes of " << written.size();
        EXPECT_EQ(FilesIn(job).count("proof.pdf"), 1u);
    }
}

TEST_P(PowerCut, TheSettingsFileAnExportWroteIsOnDisk)
{
    const std::string job = disk.Path() + "/job";
    const std::string plan = MakeJob(job);
    // A new file, and one with other values and sections of its own.
    WriteFile(job + "/shared.non", kOtherSettings);
    WriteFile(dir.File("shared.non"), kOtherSettings);
    SyncAll(job);
    for (const char* name : {"new.non", "shared.non"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Foliotag({"settings", "export", plan, dir.File(name)}).status, 0);
        const std::string expected = ReadFile(dir.File(name));
        const ProgramOutcome o = Foliotag({"settings", "export", plan, job + "/" + name});
        ASSERT_EQ(o.status, 0) << o.err;
        CutAndRemount();
        EXPECT_TRUE(ReadFile(job + "/" + name) == expected) << ReadFile(job + "/" + name);
    }
}

INSTANTIATE_TEST_SUITE_P(LoopMounted, PowerCut, ::testing::Values(LoopFileSystem::Xfs, LoopFileSystem::Ext4),
                         [](const ::testing::TestParamInfo<LoopFileSystem>& kind) {
                             return kind.param == LoopFileSystem::Xfs ? "Xfs" : "Ext4";
                         });

TEST_F(Durable, AnExportWithNoRoomSaysWhyAndLeavesTheOldFile)
{
    LoopMount disk(dir.Path(), 64ll << 20, LoopFileSystem::Ext4);
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    const std::string plan = MakeJob(dir.File("job"));
    const std::string path = disk.Path() + "/shared.non";
    WriteFile(path, kOtherSettings);
    ASSERT_EQ(FillUp(disk.Path() + "/filler"), "");
    const ProgramOutcome o = Foliotag({"settings", "export", plan, path});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.rfind("foliotag: " + path + ": writing failed: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("(code 28); free some disk space\n"), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(path), kOtherSettings);
    Files left = FilesIn(disk.Path());
    left.erase("lost+found");
    left.erase("filler");
    EXPECT_EQ(left.size(), 1u);
}

// Starts the program with its output going to a file of log's, which nobody reads, and the
// private environment RunProgram gives; its process id.
pid_t Start(std::vector<std::string> argv, const std::string& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    ChildEnvironmentBlock environment = PrivateChildEnvironment();
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environment.Get()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST_F(Durable, AKilledExportLeavesTheOldSettingsFileOrTheWholeNewOne)
{
    const std::string plan = MakeJob(dir.File("job"));
    const std::string folder = dir.File("settings");
    fs::create_directory(folder);
    const std::string path = folder + "/shared.non";
    WriteFile(dir.File("whole.non"), kOtherSettings);
    ASSERT_EQ(Foliotag({"settings", "export", plan, dir.File("whole.non")}).status, 0);
    const std::string whole = ReadFile(dir.File("whole.non"));
    ASSERT_NE(whole, kOtherSettings);

    // Round k kills the export as the k-th thing it does in the settings file's folder (an
    // open, a write, a rename) is seen, until an export ends before it is killed.
    bool finished = false;
    for (int round = 1; round < 2000 && !finished; ++round) {
        SCOPED_TRACE("killed at event " + std::to_string(round));
        WriteFile(path, kOtherSettings);
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_ALL_EVENTS), 0);
        const pid_t pid = Start({FOLIOTAG_CLI, "settings", "export", plan, path}, dir.File("export.log"));
        ASSERT_GT(pid, 0);
        const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        ASSERT_GE(exited, 0);
        int seen = 0;
        while (seen < round && !finished) {
            pollfd fds[2] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
            ASSERT_GT(::poll(fds, 2, 60000), 0);
            alignas(inotify_event) char buffer[4096];
            for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
                for (ssize_t at = 0; at < n; ++seen)
                    at += static_cast<ssize_t>(sizeof(inotify_event) +
                                               reinterpret_cast<const inotify_event*>(buffer + at)->len);
            finished = seen < round && (fds[1].revents & POLLIN) != 0;
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(exited);
        ::close(watch);
        if (finished) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::string left = ReadFile(path);
        EXPECT_TRUE(left == kOtherSettings || left == whole) << left;
        if (left != kOtherSettings && left != whole)
            break;
    }
    EXPECT_TRUE(finished);
}

} // namespace
