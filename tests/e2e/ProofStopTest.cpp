// SPDX-License-Identifier: MIT
// `foliotag proof` killed or stopped by a signal while Ghostscript draws a page that never
// ends: no Ghostscript of it is left running, and no folder of it is left after the next proof.
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What /proc tells of a process; empty when it is gone.
std::string ProcFile(pid_t pid, const char* name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    try {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {}; // the process ended between the open and the read (ESRCH)
    }
}

struct Seen {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
};

// The live processes (not zombies) whose command line holds marker.
std::vector<Seen> ProcessesNaming(const std::string& marker)
{
    std::vector<Seen> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return found;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0 || ProcFile(pid, "cmdline").find(marker) == std::string::npos)
            continue;
        // "pid (comm) state ppid pgrp ...", the name in brackets perhaps with blanks.
        const std::string stat = ProcFile(pid, "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        Seen seen{pid, 0, 0};
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &seen.parent, &seen.group) == 3 && state != 'Z')
            found.push_back(seen);
    }
    ::closedir(proc);
    return found;
}

// Polled, with a bound that only keeps a broken program from hanging the test.
template <typename Condition> bool Within(std::chrono::seconds bound, Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> RenderFolders(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("foliotag-gs-"))
            names.push_back(entry.path().filename().string());
    return names;
}

class ProofStopTest : public ProgramTest {
protected:
    std::string plan = dir.File("plan.dai");
    std::string temporary = dir.File("tmp");
    std::string page = dir.File("loop.eps");

    void SetUp() override
    {
        ASSERT_EQ(::mkdir(temporary.c_str(), 0700), 0);
        // Nothing the stamp can number: Ghostscript draws it, and it never ends.
        WriteFile(page, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 140\n{ 1 pop } loop\nshowpage\n");
        Ok({"new", plan, "--pages", "4", "-q"});
        Ok({"assign", plan, page, "--page", "1", "-q"});
    }

    // foliotag proof started, the signals it stops on at their defaults, its temporary folder
    // the test's; its id.
    pid_t StartProof(const std::string& pdf) const
    {
        ChildEnvironmentBlock env = PrivateChildEnvironment();
        std::vector<std::string> entries;
        for (const std::string& entry : env.entries)
            if (!entry.starts_with("TMPDIR="))
                entries.push_back(entry);
        entries.push_back("TMPDIR=" + temporary);
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{FOLIOTAG_CLI, "proof", plan, "-o", pdf, "--render-budget", "3600"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t stops, none;
        sigemptyset(&stops);
        sigemptyset(&none);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&stops, signal);
        posix_spawnattr_setsigdefault(&attributes, &stops);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Nothing to read: an empty file of the test's own.
        const std::string nothing = dir.File("nothing");
        WriteFile(nothing, "");
        posix_spawn_file_actions_addopen(&actions, 0, nothing.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, FOLIOTAG_CLI, &actions, &attributes, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return pid;
    }

    // The Ghostscript the proof started on the page; none when it did not start one.
    std::optional<Seen> RenderOf(pid_t proof) const
    {
        std::optional<Seen> render;
        Within(std::chrono::seconds(60), [&] {
            for (const Seen& seen : ProcessesNaming(page))
                if (seen.parent == proof)
                    render = seen;
            return render.has_value();
        });
        return render;
    }

    // Ghostscript processes of this test, or of the render's group, still there.
    bool Gone(const Seen& render) const
    {
        return Within(std::chrono::seconds(30), [&] {
            if (!ProcessesNaming(page).empty())
                return false;
            const std::string stat = ProcFile(render.pid, "stat");
            return stat.empty() || stat.find(") Z ") != std::string::npos;
        });
    }

    // A render this test started that a fault left behind is ended, by its id.
    void EndLeftOver()
    {
        for (const Seen& seen : ProcessesNaming(page))
            ::kill(seen.pid, SIGKILL);
    }
};

TEST_F(ProofStopTest, NoGhostscriptOutlivesAProofKilledOrStoppedAndTheNextProofRemovesTheFoldersLeft)
{
    const std::string pdf = dir.File("proof.pdf");
    WriteFile(pdf, "the proof before");
    struct Case {
        int signal;
        int status; // -1: killed by the signal
        const char* name;
    };
    const Case cases[] = {
        {SIGKILL, -1, "SIGKILL"},
        {SIGTERM, 128 + SIGTERM, "SIGTERM"},
        {SIGINT, 130, "SIGINT"},
        {SIGHUP, 128 + SIGHUP, "SIGHUP"},
    };
    for (const Case& c : cases) {
        const pid_t proof = StartProof(pdf);
        ASSERT_GT(proof, 0);
        const std::optional<Seen> render = RenderOf(proof);
        EXPECT_TRUE(render.has_value()) << c.name << ": no Ghostscript was started";
        // Its own group, so that it can be ended with all it started.
        if (render) {
            EXPECT_EQ(render->group, render->pid) << c.name;
        }
        ASSERT_EQ(::kill(proof, c.signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(proof, &status, 0), proof);
        const std::string err = ReadFile(dir.File("err"));
        if (c.status < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << ": " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << c.name << ": " << status;
            EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name;
            EXPECT_NE(err.find("foliotag: " + pdf + ": stopped by " + c.name +
                               " before the proof was complete; what was at that name is kept\n"),
                      std::string::npos)
                << err;
        }
        if (render) {
            EXPECT_TRUE(Gone(*render)) << c.name << ": Ghostscript " << render->pid << " is still running";
        }
        EndLeftOver();
        EXPECT_EQ(ReadFile(pdf), "the proof before") << c.name;
        const std::vector<std::string> left = RenderFolders(temporary);
        if (c.signal == SIGKILL) {
            // A process killed outright cannot remove its folder; its id is on it.
            ASSERT_EQ(left.size(), 1u);
            EXPECT_TRUE(left.front().starts_with("foliotag-gs-" + std::to_string(proof) + "-")) << left.front();
        } else {
            EXPECT_TRUE(left.empty()) << c.name << ": " << left.front();
        }
    }
    // The last one killed outright, its folder left for the next proof to remove.
    const pid_t proof = StartProof(pdf);
    ASSERT_GT(proof, 0);
    const std::optional<Seen> render = RenderOf(proof);
    ASSERT_TRUE(render.has_value());
    ASSERT_EQ(::kill(proof, SIGKILL), 0);
    ASSERT_EQ(::waitpid(proof, nullptr, 0), proof);
    EXPECT_TRUE(Gone(*render));
    EXPECT_EQ(RenderFolders(temporary).size(), 1u);
    // A live proof's folder is never taken: this test's own id stands for one.
    const std::string live = temporary + "/foliotag-gs-" + std::to_string(::getpid()) + "-Ab3dEf";
    ASSERT_EQ(::mkdir(live.c_str(), 0700), 0);

    const ProgramOutcome o = RunProgram(FOLIOTAG_CLI, {"proof", plan, "-o", pdf, "--render-budget", "1"}, dir.Path(),
                                        {}, {"TMPDIR=" + temporary});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
    EXPECT_EQ(RenderFolders(temporary), std::vector<std::string>{fs::path(live).filename().string()});
    EndLeftOver();
}

} // namespace
