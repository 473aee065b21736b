// SPDX-License-Identifier: MIT
// Changes to one plan by several foliotag processes at once take turns: none is lost, and a
// run that saves keeps an edit made while its pages were worked on.
#include "framework/Archive.h"
#include "framework/AtomicFile.h"
#include "framework/FileLock.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A foliotag process started with stdout and stderr going to the given descriptors.
pid_t Start(const std::vector<std::string>& args, int out, int err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<std::string> argv{FOLIOTAG_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    ChildEnvironmentBlock environment = PrivateChildEnvironment();
    if (posix_spawn(&pid, FOLIOTAG_CLI, &actions, nullptr, pointers.data(), environment.Get()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int ExitStatus(pid_t pid)
{
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus))
        return -1;
    return WEXITSTATUS(wstatus);
}

class PlanEdits : public ProgramTest {
protected:
    std::string plan = dir.File("plan.dai");

    std::string Comment(int page)
    {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.OnOpenDocument(plan);
        return doc.m_pages[static_cast<std::size_t>(page - 1)]->m_comment;
    }
};

TEST_F(PlanEdits, AnEditWaitsForTheLockAndIsMadeOnTheFileSavedMeanwhile)
{
    ASSERT_EQ(Foliotag({"new", plan, "--pages", "4"}).status, 0);
    // Another program reads the plan under its lock, changes page 1 and saves by renaming.
    auto held = std::make_unique<FileLock>(plan);
    ASSERT_TRUE(held->Held());
    ScriptedHost host;
    CFoliotagDoc other(host);
    other.OnOpenDocument(plan);
    other.m_pages[0]->m_comment = "first";

    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t second = Start({"comment", plan, "--page", "2", "second"}, null, null);
    ASSERT_GT(second, 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the second edit did not wait";

    CArchive archive;
    other.Serialize(archive);
    WriteFileAtomically(plan, archive.Buffer());
    held.reset();
    EXPECT_EQ(ExitStatus(second), 0);
    ::close(null);
    EXPECT_EQ(Comment(1), "first");
    EXPECT_EQ(Comment(2), "second");
}

TEST_F(PlanEdits, ManyEditsAtOnceAllSurvive)
{
    ASSERT_EQ(Foliotag({"new", plan, "--pages", "12"}).status, 0);
    // Pages with files make each read of the plan take a while, as real plans do.
    const std::string page = dir.File("page.eps");
    WriteFile(page, BuildEps({}).bytes);
    for (int p = 1; p <= 12; ++p)
        ASSERT_EQ(Foliotag({"assign", plan, "--page", std::to_string(p), page}).status, 0);

    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<pid_t> edits;
    for (int p = 1; p <= 12; ++p)
        edits.push_back(Start({"comment", plan, "--page", std::to_string(p), "edit " + std::to_string(p)}, null, null));
    for (pid_t pid : edits)
        EXPECT_EQ(ExitStatus(pid), 0);
    ::close(null);
    for (int p = 1; p <= 12; ++p)
        EXPECT_EQ(Comment(p), "edit " + std::to_string(p));
}

TEST_F(PlanEdits, RunSaveKeepsAnEditMadeDuringTheRun)
{
    constexpr int kPages = 100;
    const std::string out = dir.File("out");
    fs::create_directory(out);
    ASSERT_EQ(Foliotag({"new", plan, "--pages", std::to_string(kPages)}).status, 0);
    EpsRecipe rgb;
    rgb.mode = 3;
    std::vector<std::string> args = {"assign", plan, "--page", "1"};
    for (int p = 1; p <= kPages; ++p) {
        const std::string path = dir.File("p" + std::to_string(1000 + p) + ".eps");
        WriteFile(path, BuildEps(rgb).bytes);
        args.push_back(path);
    }
    ASSERT_EQ(Foliotag(args).status, 0);

    // Every page gets the not-processable message; with a small pipe the run stops at writing
    // them until they are read, so the edit below lands between its read and its save.
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(pipe[0], F_SETPIPE_SZ, 4096), 4096);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t run = Start({"run", plan, "--folder", out, "--prefix", "Q", "--jobs", "1", "--save"}, null, pipe[1]);
    ASSERT_GT(run, 0);
    ::close(pipe[1]);
    pollfd ready{pipe[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 30000), 1);

    const ProgramOutcome edit = Foliotag({"comment", plan, "--page", "1", "edited during the run"});
    EXPECT_EQ(edit.status, 0) << edit.err;

    std::string messages;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        messages.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    ::close(null);
    EXPECT_EQ(ExitStatus(run), 1) << messages.substr(messages.size() > 600 ? messages.size() - 600 : 0);

    ScriptedHost host;
    CFoliotagDoc saved(host);
    saved.OnOpenDocument(plan);
    EXPECT_EQ(saved.m_pages[0]->m_comment, "edited during the run");
    EXPECT_EQ(saved.m_outputFolder, out);
    EXPECT_EQ(saved.m_filePrefix, "Q");
    EXPECT_EQ(saved.m_pages[1]->m_comment, "表2");
}

} // namespace
