// SPDX-License-Identifier: MIT
// `foliotag run` on a plan of 40 pages whose sources another program holds locked for good (one
// process with an exclusive flock on each): every page fails, with its reason, once the run's
// lock-wait budget (10 seconds by default) is spent. The goal: at most 15 seconds at any --jobs.
// Counters: seconds (one run, real time), failed_pages (from its summary line, 40 expected).

#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kFoliotag = std::string(FOLIOTAG_BINARY_DIR) + "/src/cli/foliotag";
constexpr int kPages = 40;

// The program's exit status and what it wrote on stderr.
std::pair<int, std::string> Run(const std::vector<std::string>& args)
{
    std::string command = kFoliotag;
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    command += " 2>&1 >/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {-1, {}};
    std::string err;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        err.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

// A child that holds every file with an exclusive flock until it is let go.
class Holder {
public:
    explicit Holder(const std::vector<std::string>& paths)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            std::vector<int> held;
            for (const std::string& path : paths) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                    ::_exit(2);
                held.push_back(fd);
            }
            const char yes = 'y';
            char done = 0;
            if (::write(ready[1], &yes, 1) != 1 || ::read(m_release[0], &done, 1) < 0)
                ::_exit(2);
            ::_exit(0);
        }
        ::close(ready[1]);
        char yes = 0;
        m_held = ::read(ready[0], &yes, 1) == 1;
        ::close(ready[0]);
    }
    ~Holder()
    {
        if (m_pid <= 0)
            return;
        const char done = 'x';
        static_cast<void>(::write(m_release[1], &done, 1));
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_release[0]);
        ::close(m_release[1]);
    }
    bool Held() const { return m_held; }

private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    bool m_held = false;
};

void BM_HeldPagesFail(benchmark::State& state)
{
    TempDir dir;
    const std::string plan = dir.File("held.dai");
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);
    std::vector<std::string> args = {"assign", plan, "--page", "1"};
    std::vector<std::string> sources;
    for (int page = 0; page < kPages; ++page) {
        sources.push_back(dir.File("page" + std::to_string(page + 1) + ".eps"));
        WriteFile(sources.back(), BuildEps({}).bytes);
        args.push_back(sources.back());
    }
    if (Run({"new", plan, "--pages", std::to_string(kPages)}).first != 0 || Run(args).first != 0) {
        state.SkipWithError("the plan could not be made");
        return;
    }
    const Holder holder(sources);
    if (!holder.Held()) {
        state.SkipWithError("the sources could not be held");
        return;
    }
    const std::string jobs = std::to_string(state.range(0));
    double seconds = 0;
    std::string err;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        err = Run({"run", plan, "--folder", out, "--jobs", jobs}).second;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    const auto summary = err.rfind(" copied unchanged, ");
    state.counters["seconds"] = seconds;
    state.counters["failed_pages"] =
        summary == std::string::npos ? -1 : std::stod(err.substr(summary + std::string(" copied unchanged, ").size()));
}

} // namespace

BENCHMARK(BM_HeldPagesFail)->Arg(1)->Arg(4)->Arg(15)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
