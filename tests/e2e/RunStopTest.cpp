// SPDX-License-Identifier: MIT
// `foliotag run` killed or stopped by a signal part way: the output folder holds the outputs of
// the pages up to one, each whole, and nothing after them, at the moment it is caught and after
// it is gone; Ctrl-C and SIGTERM end it with its summary, naming the first page not written.
// The last page's earlier output is held by another program, so that the run is still at work
// (waiting for it) when every other page is in place, whatever the machine's speed.
#include "support/OtherProcessHolder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 40;

class RunStopTest : public ProgramTest {
protected:
    std::string plan = dir.File("plan.dai");
    std::string out = dir.File("out");
    // The whole run's outputs by name.
    std::map<std::string, std::string> whole;

    void SetUp() override
    {
        Ok({"new", plan, "--pages", std::to_string(kPages), "-q"});
        std::vector<std::string> assign{"assign", plan, "--page", "1", "-q"};
        for (int page = 1; page <= kPages; ++page) {
            EpsRecipe recipe;
            recipe.width = 200 + (page * 97) % 300;
            recipe.height = 150 + (page * 31) % 200;
            assign.push_back(Eps("page" + std::to_string(page) + ".eps", recipe));
        }
        Ok(assign);
        const std::string reference = dir.File("reference");
        fs::create_directory(reference);
        Ok({"run", plan, "--folder", reference, "-q"});
        for (const auto& entry : fs::directory_iterator(reference))
            whole[entry.path().filename().string()] = ReadFile(entry.path().string());
        ASSERT_EQ(whole.size(), static_cast<std::size_t>(kPages));
        fs::create_directory(out);
    }

    // The run started with the stop signals at their defaults, its output in log; its id.
    pid_t Start(const std::vector<std::string>& extra) const
    {
        std::vector<std::string> args{FOLIOTAG_CLI, "run", plan, "--folder", out};
        args.insert(args.end(), extra.begin(), extra.end());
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
        const std::string nothing = dir.File("nothing");
        WriteFile(nothing, "");
        posix_spawn_file_actions_addopen(&actions, 0, nothing.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, dir.File("log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ChildEnvironmentBlock environment = PrivateChildEnvironment();
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, FOLIOTAG_CLI, &actions, &attributes, argv.data(), environment.Get()), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return pid;
    }

    // Waits until the run has renamed count files into the output folder (or ended); whether
    // it is still running.
    bool AfterRenames(pid_t pid, int count) const
    {
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        EXPECT_GE(watch, 0);
        EXPECT_GE(::inotify_add_watch(watch, out.c_str(), IN_MOVED_TO), 0);
        const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        EXPECT_GE(exited, 0);
        int seen = 0;
        bool running = true;
        while (seen < count && running) {
            pollfd fds[2] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
            if (::poll(fds, 2, 60000) <= 0)
                break;
            alignas(inotify_event) char buffer[4096];
            for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
                for (ssize_t at = 0; at < n; ++seen)
                    at += static_cast<ssize_t>(sizeof(inotify_event) +
                                               reinterpret_cast<const inotify_event*>(buffer + at)->len);
            running = seen < count || (fds[1].revents & POLLIN) == 0;
        }
        ::close(exited);
        ::close(watch);
        return running;
    }

    std::string last = out + "/P040.eps";

    // The last page's earlier output, held by another program until holder is reset.
    void HoldLast(std::optional<OtherProcessHolder>& holder) const
    {
        WriteFile(last, "an earlier output");
        holder.emplace(last, true);
        EXPECT_TRUE(holder->Held());
    }

    // The outputs in the folder are those of pages 1 to k, each as the whole run wrote it, with
    // nothing else that could pass for an output (the last page's earlier output aside); k. A
    // hidden private copy of the run's own (a kill's leftover for the next run to remove) is no
    // output.
    int CheckPrefix() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".foliotag-run-") ||
                (entry.path().string() == last && ReadFile(last) == "an earlier output"))
                continue;
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        int k = 0;
        for (const std::string& name : names) {
            char expected[24];
            std::snprintf(expected, sizeof expected, "P%03d.eps", ++k);
            EXPECT_EQ(name, expected);
            EXPECT_TRUE(whole.count(name) == 1 && ReadFile(out + "/" + name) == whole.at(name)) << name;
        }
        return k;
    }

    void Empty() const
    {
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove(entry.path());
    }
};

TEST_F(RunStopTest, AKilledRunLeavesThePagesUpToOneWholeAndNothingAfterThem)
{
    struct Case {
        std::vector<std::string> jobs;
        int renames;
    };
    for (const Case& c :
         {Case{{}, 1}, Case{{}, 9}, Case{{}, kPages - 1}, Case{{"--jobs", "1"}, 5}, Case{{"--jobs", "3"}, 17}}) {
        SCOPED_TRACE(testing::Message() << (c.jobs.empty() ? "default jobs" : c.jobs[1] + " jobs") << ", after "
                                        << c.renames << " renames");
        std::optional<OtherProcessHolder> holder;
        HoldLast(holder);
        const pid_t pid = Start(c.jobs);
        ASSERT_GT(pid, 0);
        const bool running = AfterRenames(pid, c.renames);
        // Caught part way, then killed outright.
        ::kill(pid, SIGSTOP);
        const int caught = CheckPrefix();
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(running);
        EXPECT_GE(caught, c.renames);
        EXPECT_LT(caught, kPages);
        EXPECT_GE(CheckPrefix(), caught);
        holder.reset();
        // The next run removes what the killed one left and writes every page.
        const ProgramOutcome again = Foliotag({"run", plan, "--folder", out, "-q"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(CheckPrefix(), kPages);
        EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(out), fs::directory_iterator())), kPages);
        Empty();
    }
}

TEST_F(RunStopTest, CtrlCAndSigtermEndTheRunWithItsSummaryAndTheStatusOfTheSignal)
{
    struct Case {
        int signal;
        const char* name;
        int status;
    };
    struct When {
        std::vector<std::string> jobs;
        int renames;
    };
    // Part way, and while the run waits for the held page after all the others.
    for (const When& when : {When{{"--jobs", "1"}, 3}, When{{}, kPages - 1}})
        for (const Case& c : {Case{SIGINT, "SIGINT", 130}, Case{SIGTERM, "SIGTERM", 128 + SIGTERM}}) {
            SCOPED_TRACE(testing::Message() << c.name << " after " << when.renames << " renames");
            std::optional<OtherProcessHolder> holder;
            HoldLast(holder);
            const pid_t pid = Start(when.jobs);
            ASSERT_GT(pid, 0);
            EXPECT_TRUE(AfterRenames(pid, when.renames));
            ASSERT_EQ(::kill(pid, c.signal), 0);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.status);
            const int k = CheckPrefix();
            EXPECT_GE(k, when.renames);
            ASSERT_LT(k, kPages);
            char first[24];
            std::snprintf(first, sizeof first, "P%03d.eps", k + 1);
            const std::string summary = "foliotag: " + std::to_string(k) + " pages numbered, 0 copied unchanged, " +
                                        std::to_string(kPages - k) +
                                        " failed; stopped: the first page not written is page " +
                                        std::to_string(k + 1) + " (" + out + "/" + first + ")\n";
            const std::string log = ReadFile(dir.File("log"));
            EXPECT_NE(log.find(summary), std::string::npos) << log;
            EXPECT_NE(log.find(std::string("foliotag: stopped by ") + c.name), std::string::npos) << log;
            // No private copy is left, and the held page's earlier output is as it was.
            EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(out), fs::directory_iterator())), k + 1);
            EXPECT_EQ(ReadFile(last), "an earlier output");
            Empty();
        }
}

} // namespace
