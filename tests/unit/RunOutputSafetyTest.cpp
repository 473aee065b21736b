// SPDX-License-Identifier: MIT
// What a run leaves at its output names whatever happens around it: links planted there,
// outputs that would replace sources, a full disk, a run killed at any moment, threads the
// system will not start. Every output name holds the complete page or what it held before.
#include "framework/ScriptedHost.h"
#include "framework/SystemReason.h"
#include "numbering/DesktopRun.h"
#include "numbering/FontLibraries.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "numbering/RunMessages.h"
#include "numbering/stamp/Stamp.h"
#include "numbering/stamp/StampMessages.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/FailingSystemCall.h"
#include "support/InChild.h"
#include "support/LoopMount.h"
#include "support/RunPlanTest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

EpsRecipe Grey(int width = 120, int height = 90)
{
    EpsRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    return recipe;
}

mode_t Bits(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

bool IsRegular(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

using Files = std::map<std::string, std::string>;

// Every file of a folder by name, hidden ones included.
Files FilesIn(const std::string& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "";
    return files;
}

class RunSafety : public RunPlanTest {
protected:
    void SetUp() override { SetUpPlan(12); }

public:
    void AddSource(int row, const EpsRecipe& recipe) { Source(row, recipe); }
    void AddMissing(int row)
    {
        doc.AssignPaths(row, {dir.File("missing.eps")});
        RefreshRows(doc);
    }

protected:
    std::vector<std::string> Run(unsigned jobs)
    {
        std::vector<std::string> messages;
        NumberPages(doc, jobs, [&](int, const PageOutcome& outcome) {
            messages.insert(messages.end(), outcome.messages.begin(), outcome.messages.end());
        });
        return messages;
    }
};

TEST_F(RunSafety, ALinkAtAnOutputNameIsReplacedNeverFollowed)
{
    const std::string first = Source(0, Grey());
    const std::string second = Source(1, Grey(100, 70));
    // Planted by another user: a link to a root-only file, and a link to a name that does
    // not exist yet.
    const std::string victim = dir.File("victim");
    WriteFile(victim, "secret");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(victim.c_str(), Output(1).c_str()), 0);
    const std::string nowhere = dir.File("nowhere");
    ASSERT_EQ(::symlink(nowhere.c_str(), Output(2).c_str()), 0);
    for (unsigned jobs : {1u, 4u}) {
        EXPECT_TRUE(Run(jobs).empty()) << jobs;
        EXPECT_EQ(ReadFile(victim), "secret");
        EXPECT_EQ(Bits(victim), 0600u);
        EXPECT_FALSE(fs::exists(nowhere));
        EXPECT_TRUE(IsRegular(Output(1)));
        EXPECT_TRUE(IsRegular(Output(2)));
        EXPECT_TRUE(ReadFile(Output(1)) == Stamped(0, first));
        EXPECT_TRUE(ReadFile(Output(2)) == Stamped(1, second));
        EXPECT_EQ(Bits(Output(1)), Bits(first));
    }
}

// A copy synced and renamed into place is numbered: a close that reports a failure afterwards (a
// network file system's late error) does not turn its page into a failed one.
TEST_F(RunSafety, ACloseThatFailsAfterTheRenameLeavesThePageNumbered)
{
    const std::string first = Source(0, Grey());
    const std::string second = Source(1, Grey(100, 70));
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(out);
        fs::create_directory(out);
        EXPECT_EQ(InChild([&]() -> std::string {
                      // Every descriptor the run opens is at least the lowest one free now.
                      const int lowest = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                      if (lowest < 0 || ::close(lowest) != 0)
                          return "cannot find the lowest free descriptor";
                      // Loading a library fails when its close does: the font libraries are
                      // loaded first, as a run loads them before its pages' files.
                      static_cast<void>(Fonts());
                      if (std::string failed = FailSystemCall(SYS_close, EIO, lowest); !failed.empty())
                          return failed;
                      const std::vector<std::string> messages = Run(jobs);
                      return messages.empty() ? std::string() : testing::PrintToString(messages);
                  }),
                  "");
        EXPECT_TRUE(ReadFile(Output(1)) == Stamped(0, first));
        EXPECT_TRUE(ReadFile(Output(2)) == Stamped(1, second));
    }
}

TEST_F(RunSafety, AHardLinkedSnapshotKeepsYesterdaysOutput)
{
    const std::string source = Source(0, Grey(400, 300));
    ASSERT_TRUE(Run(1).empty());
    const std::string yesterday = ReadFile(Output(1));
    const std::string snapshot = dir.File("snapshot.eps");
    ASSERT_EQ(::link(Output(1).c_str(), snapshot.c_str()), 0);
    doc.m_numbering.m_vertY = 20; // today the number sits elsewhere
    ASSERT_TRUE(Run(1).empty());
    EXPECT_TRUE(ReadFile(snapshot) == yesterday);
    EXPECT_TRUE(ReadFile(Output(1)) == Stamped(0, source));
    EXPECT_TRUE(ReadFile(Output(1)) != yesterday);
    struct stat st {};
    ASSERT_EQ(::stat(snapshot.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
}

TEST_F(RunSafety, ARunWhoseOutputsWouldReplaceSourcesWritesNothing)
{
    // The sources are P001.eps to P004.eps on pages 3 to 6, and the output folder is theirs:
    // page 3's output is page 5's source, page 4's is page 6's.
    doc.m_outputFolder = dir.Path();
    for (int row = 2; row < 6; ++row) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d.eps", row - 1);
        Source(row, Grey(100 + row, 80), dir.File(name));
    }
    const Files before = FilesIn(dir.Path());
    const std::string folder = dir.Path();
    auto refusal = [&](int page, int sourcePage, int file) {
        char name[16];
        std::snprintf(name, sizeof name, "/P%03d.eps", file);
        return "ページ" + std::to_string(page) + "の出力先がページ" + std::to_string(sourcePage) +
               "の元ファイルです。何も書き込まずに実行を中止しました。\n 先ファイル＝" + folder + name +
               "\n出力先フォルダかファイル名プレフィックスを変えて下さい。";
    };
    const std::vector<std::string> expected = {refusal(3, 5, 3), refusal(4, 6, 4)};
    for (unsigned jobs : {1u, 4u}) {
        EXPECT_EQ(Run(jobs), expected) << jobs;
        EXPECT_TRUE(FilesIn(dir.Path()) == before) << jobs;
    }
    NumberAllPages(doc);
    EXPECT_EQ(host.messages, expected);
    EXPECT_TRUE(FilesIn(dir.Path()) == before);
}

// Where pwrite fails: a file-size limit refuses every write past it with EFBIG, as a full
// disk refuses one with ENOSPC.
void LimitFileSize(rlim_t bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(RunSafety, AWriteThatFailsIsAMessageAndLeavesThePreviousOutput)
{
    const std::string small = Source(0, Grey(40, 30));
    const std::string large = Source(1, Grey(600, 400));
    ASSERT_TRUE(Run(1).empty());
    const std::string yesterday = ReadFile(Output(2));
    doc.m_numbering.m_vertY = 20;
    const std::string limitText = ReadFile(small);
    const auto limit = static_cast<rlim_t>(limitText.size() + 100);
    for (unsigned jobs : {1u, 4u}) {
        const std::string report = InChild([&]() -> std::string {
            LimitFileSize(limit);
            const std::vector<std::string> messages = Run(jobs);
            const std::string failed = "ファイルのコピーに失敗しました。\n 元ファイル＝" + large + "\n 先ファイル＝" +
                                       Output(2) + " コード＝" + std::to_string(EFBIG) + "\n 理由＝" +
                                       SystemReason(EFBIG);
            if (messages != std::vector<std::string>{failed})
                return "messages: " + testing::PrintToString(messages);
            return {};
        });
        EXPECT_EQ(report, "") << jobs;
        EXPECT_TRUE(ReadFile(Output(1)) == Stamped(0, small));
        EXPECT_TRUE(ReadFile(Output(2)) == yesterday);
        EXPECT_EQ(FilesIn(out).size(), 2u);
    }

    // The stamp's own write, into a copy whose image lies past the limit.
    const std::string copy = dir.File("copy.eps");
    WriteFile(copy, ReadFile(large));
    const std::string report = InChild([&]() -> std::string {
        LimitFileSize(1000);
        const auto messages = StampPage(RequestFor(doc, 1, StampAtPath{}, copy)).messages;
        const std::string expected =
            "ファイルの書き込みに失敗しました。\nファイル名=" + copy + "\nコード＝" + std::to_string(EFBIG);
        if (messages != std::vector<std::string>{expected})
            return "messages: " + testing::PrintToString(messages);
        return {};
    });
    EXPECT_EQ(report, "");
    EXPECT_TRUE(ReadFile(copy) == ReadFile(large));
}

TEST_F(RunSafety, AFullReflinkingDiskDuringTheStampIsAMessage)
{
    // On XFS the copy is a clone, which needs no room, but the stamp's changed blocks do.
    LoopMount disk(dir.File(""));
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    const std::string folder = disk.Path() + "/job";
    fs::create_directory(folder);
    // A large number on a large page: the stamp changes some megabytes, the clone needs a few
    // blocks of the room left.
    doc.m_numbering.m_pointSize = 2000;
    const std::string source = Source(0, Grey(4000, 4000), folder + "/page.eps");
    doc.m_outputFolder = folder + "/out";
    fs::create_directory(doc.m_outputFolder);
    const std::string expected = Stamped(0, source);
    const std::string output = doc.m_outputFolder + "/P001.eps";

    // Fill the disk to its last block.
    const std::string filler = folder + "/filler";
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        off_t at = 0;
        for (off_t step = off_t{64} << 20; step >= 4096; step /= 2)
            while (::fallocate(fd, 0, at, step) == 0)
                at += step;
        const std::string block(4096, 'f');
        while (::pwrite(fd, block.data(), block.size(), at) > 0)
            at += 4096;
        ASSERT_EQ(::ftruncate(fd, at - (off_t{256} << 10)), 0);
        ::close(fd);
    }
    const std::string report = InChild([&]() -> std::string {
        const std::vector<std::string> messages = Run(1);
        const std::string stampFailed =
            "ファイルの書き込みに失敗しました。\nファイル名=" + output + "\nコード＝" + std::to_string(ENOSPC);
        const std::string copyFailed = "ファイルのコピーに失敗しました。\n 元ファイル＝" + source + "\n 先ファイル＝" +
                                       output + " コード＝" + std::to_string(ENOSPC) + "\n 理由＝" +
                                       SystemReason(ENOSPC);
        if (messages != std::vector<std::string>{stampFailed, run_messages::LeftAsItWas(0, output, ENOSPC)})
            return "messages: " + testing::PrintToString(messages);
        return {};
    });
    EXPECT_EQ(report, "");
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(FilesIn(doc.m_outputFolder).empty());
    // With room again, the same run numbers the page.
    fs::remove(filler);
    EXPECT_TRUE(Run(1).empty());
    EXPECT_TRUE(ReadFile(output) == expected);
}

// Another process that cuts a file short and writes it whole again, over and over, until
// it is stopped: flock is advisory, so nothing keeps it from doing so while Foliotag reads.
class Truncator {
public:
    Truncator(const std::string& path, const std::string& bytes, std::size_t cutTo)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            // Ends with the process it works against, also when that one is killed.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::alarm(120);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            for (;;) {
                if (::ftruncate(fd, static_cast<off_t>(cutTo)) != 0 ||
                    ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
                    ::_exit(2);
            }
        }
    }
    ~Truncator()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Truncator(const Truncator&) = delete;
    Truncator& operator=(const Truncator&) = delete;

private:
    pid_t m_pid = -1;
};

using Clock = std::chrono::steady_clock;

TEST_F(RunSafety, AFileCutShortWhileItIsReadIsAnEarlierEndNeverASignal)
{
    // A large page whose scale line is missing, so the analysis searches all of it, and whose
    // image the stamp searches back through.
    EpsRecipe recipe = Grey(3000, 2000);
    recipe.withScale = false;
    const std::string source = Source(0, recipe);
    const std::string bytes = ReadFile(source);
    doc.m_pages[0]->m_dpi = 300; // no scale line, but a resolution for the number
    doc.m_pages[0]->m_processable = 1;
    const PageRecord analysed = *doc.m_pages[0];
    const std::string copy = dir.File("copy.eps");
    WriteFile(copy, bytes);
    const std::string report = InChild([&]() -> std::string {
        {
            Truncator other(source, bytes, 2000);
            for (const auto end = Clock::now() + std::chrono::milliseconds(700); Clock::now() < end;) {
                doc.AnalysePage(0);
                const PageRecord& page = *doc.m_pages[0];
                if (page.m_widthPixels != analysed.m_widthPixels && page.m_widthPixels != -1)
                    return "a width that was never in the file: " + std::to_string(page.m_widthPixels);
            }
        }
        {
            *doc.m_pages[0] = analysed;
            Truncator other(copy, bytes, 2000);
            const std::string pastEnd = stamp_messages::PastEnd(source, copy);
            for (const auto end = Clock::now() + std::chrono::milliseconds(700); Clock::now() < end;) {
                const auto messages = StampPage(RequestFor(doc, 0, StampAtPath{}, copy)).messages;
                if (!messages.empty() && messages != std::vector<std::string>{pastEnd})
                    return "messages: " + testing::PrintToString(messages);
            }
        }
        return {};
    });
    EXPECT_EQ(report, "");
}

// The pages of the kill and thread tests: numbered ones, plain copies and a missing file.
void ManyPages(RunSafety& test, int count)
{
    for (int row = 0; row < count; ++row) {
        if (row % 5 == 4) {
            EpsRecipe rgb = Grey(300, 200);
            rgb.mode = 3;
            test.AddSource(row, rgb);
        } else if (row == 6) {
            test.AddMissing(row);
        } else {
            test.AddSource(row, Grey(700 + row, 500));
        }
    }
}

TEST_F(RunSafety, ARunKilledAtAnyMomentLeavesOnlyCompleteOutputs)
{
    ManyPages(*this, 10);
    const std::vector<std::string> messages = Run(1);
    const Files expected = FilesIn(out);
    ASSERT_EQ(expected.size(), 9u);
    const auto started = Clock::now();
    Run(4);
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();

    std::mt19937 random(20261222);
    for (int attempt = 0; attempt < 40; ++attempt) {
        // Some outputs from an earlier run are there, some are not.
        for (const auto& [name, bytes] : expected)
            if (random() % 2 == 0)
                fs::remove(out + "/" + name);
        const pid_t pid = ::fork();
        if (pid == 0) {
            Run(attempt % 2 == 0 ? 1 : 4);
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (runTime * 5 / 4 + 1)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        for (const auto& [name, bytes] : FilesIn(out)) {
            if (name.rfind(".foliotag-run-", 0) == 0)
                continue; // a private copy not yet named: cleaned up by the next run
            const auto want = expected.find(name);
            ASSERT_TRUE(want != expected.end()) << name;
            ASSERT_TRUE(bytes == want->second) << "attempt " << attempt << ": " << name << " is not complete";
        }
    }
    // A run to its end leaves every page and nothing else.
    EXPECT_EQ(Run(4), messages);
    EXPECT_TRUE(FilesIn(out) == expected);
}

TEST_F(RunSafety, AThreadThatCannotStartLeavesFewerWorkersAndEveryMessage)
{
    ManyPages(*this, 12);
    const std::vector<std::string> messages = Run(1);
    const Files expected = FilesIn(out);
    fs::remove_all(out);
    fs::create_directory(out);
    // The child runs as a user whose process limit is reached, so no thread starts (root is
    // not held to the limit).
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
    const std::string report = InChild([&]() -> std::string {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return "cannot become an unprivileged user";
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            return "cannot limit processes";
        try {
            std::thread probe([] {});
            probe.join();
            return "a thread still starts: the limit does not hold";
        } catch (const std::system_error&) {
        }
        const std::vector<std::string> got = Run(8);
        if (got != messages)
            return "messages: " + testing::PrintToString(got);
        return {};
    });
    EXPECT_EQ(report, "");
    EXPECT_TRUE(FilesIn(out) == expected);
}

} // namespace
