// SPDX-License-Identifier: MIT
// `foliotag run` on many threads under address-space limits, from below what the program needs
// to start up to room for every worker: whatever runs out, the run ends with a status and a
// message, never a signal, and each output is the one a run without a limit writes or what it
// held before.
#include "support/EpsBuilder.h"
#include "support/InChild.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 30;
constexpr const char* kOld = "what the output held before";

class MemoryLimitTest : public ProgramTest {
protected:
    std::string plan = dir.File("booklet.dai");

    std::string Output(const std::string& folder, int page) const
    {
        return folder + "/P" + std::string(page < 10 ? "00" : "0") + std::to_string(page) + ".eps";
    }

    // foliotag run on 15 threads into folder with the address space limited to limit bytes (none:
    // 0); the exit status, or 128 and the signal that ended it.
    int RunLimited(const std::string& folder, rlim_t limit) const
    {
        const std::string in = folder + ".in", out = folder + ".out", err = folder + ".err";
        std::vector<std::string> args = {FOLIOTAG_CLI, "run", plan,     "--folder", folder,
                                         "--prefix",   "P",   "--jobs", "15",       "--quiet"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ChildEnvironmentBlock environment = PrivateChildEnvironment();
        // The child's report: "exit N" or "signal N".
        const std::string report = InChild(
            [&]() -> std::string {
                const pid_t pid = ::fork();
                if (pid < 0)
                    return "fork failed";
                if (pid == 0) {
                    const int inFd = ::open(in.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
                    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    if (inFd < 0 || outFd < 0 || errFd < 0 || ::dup2(inFd, 0) < 0 || ::dup2(outFd, 1) < 0 ||
                        ::dup2(errFd, 2) < 0)
                        ::_exit(120);
                    const rlimit space{limit, limit};
                    if (limit != 0 && ::setrlimit(RLIMIT_AS, &space) != 0)
                        ::_exit(121);
                    ::execve(argv[0], argv.data(), environment.Get());
                    ::_exit(122);
                }
                int waited = 0;
                if (::waitpid(pid, &waited, 0) != pid)
                    return "waitpid failed";
                return WIFEXITED(waited) ? "exit " + std::to_string(WEXITSTATUS(waited))
                                         : "signal " + std::to_string(WTERMSIG(waited));
            },
            120);
        if (report.rfind("exit ", 0) == 0)
            return std::stoi(report.substr(5));
        if (report.rfind("signal ", 0) == 0)
            return 128 + std::stoi(report.substr(7));
        ADD_FAILURE() << report;
        return -1;
    }
};

TEST_F(MemoryLimitTest, EveryLimitEndsWithAStatusAndLeavesEachOutputRightOrAsItWas)
{
    std::vector<std::string> sources;
    for (int page = 1; page <= kPages; ++page) {
        EpsRecipe recipe;
        recipe.width = 200 + 8 * page;
        recipe.height = 150;
        recipe.mode = page % 5 == 0 ? 3 : 1; // an RGB page is copied as it is
        sources.push_back(Eps("p" + std::to_string(page) + ".eps", recipe));
    }
    Ok({"new", plan, "--pages", std::to_string(kPages)});
    std::vector<std::string> assign = {"assign", plan, "--page", "1"};
    assign.insert(assign.end(), sources.begin(), sources.end());
    Ok(assign);

    const std::string reference = dir.File("reference");
    fs::create_directory(reference);
    ASSERT_EQ(RunLimited(reference, 0), 1) << ReadFile(reference + ".err"); // the RGB pages' messages

#if defined(SANITIZED_HEAP)
    // A sanitizer's allocator reserves far more address space than any limit leaves: the limits
    // are tried in the other builds.
    std::vector<rlim_t> limits;
#else
    // Every 100 kB from the lowest limit at which the program's own code runs to 2 MB above it,
    // where the allocations of the start (static objects, the table of commands, the settings'
    // text converter) fail one after another. Below it the dynamic loader fails to set the program
    // up: status 127 with its message, or, when glibc's loader cannot allocate the threads' storage,
    // a segmentation fault in the loader itself.
    const std::string probe = dir.File("probe");
    fs::create_directory(probe);
    rlim_t start = 4'000'000;
    for (int status = -1; start < 40'000'000; start += 100'000) {
        status = RunLimited(probe, start);
        if (status != 127 && status != 128 + SIGSEGV)
            break;
    }
    ASSERT_LT(start, 40'000'000u) << "the program did not start below 40 MB";
    std::vector<rlim_t> limits;
    for (rlim_t bytes = start; bytes <= start + 2'000'000; bytes += 100'000)
        limits.push_back(bytes);
    // Measured: at 10 MB it starts and runs out of memory (status 2); up to about 80 MB the fonts
    // have no room and every page to number is left as it was (status 1); from about 100 MB the
    // workers start and some pages are numbered (status 1 or, out of memory on the way, 2); from
    // about 160 MB every page is.
    for (const rlim_t megabytes : {10, 12, 40, 80, 100, 115, 130, 160, 1000})
        limits.push_back(megabytes * 1'000'000);
#endif
    bool anyLeft = false;
    for (const rlim_t bytes : limits) {
        SCOPED_TRACE("limit " + std::to_string(bytes) + " bytes");
        const std::string folder = dir.File("out" + std::to_string(bytes));
        fs::create_directory(folder);
        for (int page = 1; page <= kPages; ++page)
            WriteFile(Output(folder, page), kOld);
        const int status = RunLimited(folder, bytes);
        const std::string err = ReadFile(folder + ".err");
        EXPECT_TRUE(status == 0 || status == 1 || status == 2) << "status " << status << "\n" << err;
        if (status != 0) {
            EXPECT_NE(err, "");
        }
        for (int page = 1; page <= kPages; ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            const std::string now = ReadFile(Output(folder, page));
            if (now == kOld) {
                anyLeft = true;
                continue;
            }
            EXPECT_TRUE(now == ReadFile(Output(reference, page))) << "an output that is neither right nor as it was";
        }
        // No private copy is left beside the outputs.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), kPages);
        if (bytes == limits.back()) {
            for (int page = 1; page <= kPages; ++page) {
                EXPECT_TRUE(ReadFile(Output(folder, page)) == ReadFile(Output(reference, page)))
                    << "page " << page << " not numbered with room for every worker\n"
                    << err;
            }
        }
    }
    if (!limits.empty()) {
        EXPECT_TRUE(anyLeft) << "no limit was low enough to leave an output as it was";
    }
}

} // namespace
