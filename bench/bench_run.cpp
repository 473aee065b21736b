// SPDX-License-Identifier: MIT
// `foliotag run` on a plan of A4 300-dpi grey pages (2480 x 3508, 8.7 MB each), next to `cp` of
// the same files into an empty folder on the same disk, in the same run. Each iteration starts
// from an empty output folder (emptied outside the timing); the sources stay in the page cache.
// The program's time includes opening the plan, which analyses every page, and finding the font.
//
// Counters: pages_per_second. BM_PeakMemory runs the program on eight pages of A6, A4 and A3,
// one job, under GNU time (/usr/bin/time), and reports its peak resident set (peak_rss_kb), to
// show that it does not grow with the page. (A child's own rusage would not do: a child
// started from this process counts this process's resident set as its own until it execs.)

#include "TextPage.h"
#include "support/EpsBuilder.h"
#include "support/LoopMount.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kFoliotag = std::string(FOLIOTAG_BINARY_DIR) + "/src/cli/foliotag";
constexpr int kPages = 24;

// Runs the program to its end; its exit status and peak resident set in kilobytes.
std::pair<int, long> Spawn(std::vector<std::string> argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return {-1, 0};
    }
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    struct rusage usage {};
    ::wait4(pid, &wstatus, 0, &usage);
    return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, usage.ru_maxrss};
}

// A plan of pages of one size, written once into a temporary folder with its output folder.
struct Booklet {
    TempDir temporary;
    std::string folder;
    std::string plan;
    std::string out;
    std::vector<std::string> sources;
    std::size_t bytes = 0;

    std::string File(const std::string& name) const { return folder + "/" + name; }

    // In folder, or in a temporary folder of its own.
    Booklet(int width, int height, int pages, const std::string& in = {})
        : folder(in.empty() ? temporary.Path() : in), plan(File("booklet.dai")), out(File("out"))
    {
        for (int i = 0; i < pages; ++i) {
            EpsRecipe recipe;
            recipe.width = width;
            recipe.height = height;
            recipe.dpi = 300;
            recipe.pixel = [i](int x, int y) { return TextPixel(x, y, i); };
            char name[32];
            std::snprintf(name, sizeof name, "page%03d.eps", i + 1);
            sources.push_back(File(name));
            const EpsFile file = BuildEps(recipe);
            WriteFile(sources.back(), file.bytes);
            bytes += file.bytes.size();
        }
        Spawn({kFoliotag, "new", plan, "--pages", std::to_string(std::max(pages, 4))});
        std::vector<std::string> assign{kFoliotag, "assign", plan, "--page", "1"};
        assign.insert(assign.end(), sources.begin(), sources.end());
        Spawn(assign);
        fs::create_directory(out);
    }

    void EmptyOutput()
    {
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove(entry.path());
    }
};

Booklet& A4()
{
    static Booklet booklet(2480, 3508, kPages);
    return booklet;
}

void Counters(benchmark::State& state, const Booklet& booklet)
{
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(booklet.sources.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(booklet.bytes));
}

void BM_Cp(benchmark::State& state)
{
    Booklet& booklet = A4();
    std::vector<std::string> argv{"cp"};
    argv.insert(argv.end(), booklet.sources.begin(), booklet.sources.end());
    argv.push_back(booklet.out + "/");
    for (auto _ : state) {
        state.PauseTiming();
        booklet.EmptyOutput();
        state.ResumeTiming();
        if (Spawn(argv).first != 0)
            state.SkipWithError("cp failed");
    }
    Counters(state, booklet);
}
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Argument: --jobs (0: the default, one per core).
void BM_FoliotagRun(benchmark::State& state)
{
    Booklet& booklet = A4();
    std::vector<std::string> argv{kFoliotag, "run", booklet.plan, "--folder", booklet.out};
    if (state.range(0) > 0) {
        argv.push_back("--jobs");
        argv.push_back(std::to_string(state.range(0)));
    }
    state.SetLabel(state.range(0) > 0 ? "--jobs " + std::to_string(state.range(0)) : "default jobs");
    for (auto _ : state) {
        state.PauseTiming();
        booklet.EmptyOutput();
        state.ResumeTiming();
        if (Spawn(argv).first != 0)
            state.SkipWithError("foliotag run failed");
    }
    Counters(state, booklet);
}
BENCHMARK(BM_FoliotagRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same pages on an XFS file system with reflink=1 (a loop mount; needs root), where the
// copy is a clone: the run beside `cp` (which clones too) and one plain read of every source.
struct OnXfs {
    TempDir dir;
    LoopMount disk{dir.Path(), 2ll << 30};
    std::unique_ptr<Booklet> booklet;

    OnXfs()
    {
        if (disk.Mounted())
            booklet = std::make_unique<Booklet>(2480, 3508, kPages, disk.Path());
    }
};

Booklet* Xfs(benchmark::State& state)
{
    static OnXfs xfs;
    if (!xfs.booklet)
        state.SkipWithError(xfs.disk.Error().c_str());
    return xfs.booklet.get();
}

void BM_XfsCp(benchmark::State& state)
{
    Booklet* booklet = Xfs(state);
    if (!booklet)
        return;
    std::vector<std::string> argv{"cp"};
    argv.insert(argv.end(), booklet->sources.begin(), booklet->sources.end());
    argv.push_back(booklet->out + "/");
    for (auto _ : state) {
        state.PauseTiming();
        booklet->EmptyOutput();
        state.ResumeTiming();
        if (Spawn(argv).first != 0)
            state.SkipWithError("cp failed");
    }
    Counters(state, *booklet);
}
BENCHMARK(BM_XfsCp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_XfsReadSourcesOnce(benchmark::State& state)
{
    Booklet* booklet = Xfs(state);
    if (!booklet)
        return;
    std::vector<char> buffer(1 << 20);
    for (auto _ : state)
        for (const std::string& source : booklet->sources) {
            const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
            ::close(fd);
        }
    Counters(state, *booklet);
}
BENCHMARK(BM_XfsReadSourcesOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Argument: --jobs (0: the default).
void BM_XfsFoliotagRun(benchmark::State& state)
{
    Booklet* booklet = Xfs(state);
    if (!booklet)
        return;
    std::vector<std::string> argv{kFoliotag, "run", booklet->plan, "--folder", booklet->out};
    if (state.range(0) > 0) {
        argv.push_back("--jobs");
        argv.push_back(std::to_string(state.range(0)));
    }
    state.SetLabel(state.range(0) > 0 ? "--jobs " + std::to_string(state.range(0)) : "default jobs");
    for (auto _ : state) {
        state.PauseTiming();
        booklet->EmptyOutput();
        state.ResumeTiming();
        if (Spawn(argv).first != 0)
            state.SkipWithError("foliotag run failed");
    }
    Counters(state, *booklet);
}
BENCHMARK(BM_XfsFoliotagRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Argument: the page size, 0 A6, 1 A4, 2 A3; eight pages, one job.
void BM_PeakMemory(benchmark::State& state)
{
    static const char* const kTime = "/usr/bin/time";
    if (!fs::exists(kTime)) {
        state.SkipWithError("GNU time (/usr/bin/time) is not installed");
        return;
    }
    static std::map<int, std::unique_ptr<Booklet>> booklets;
    static const int sizes[][2] = {{1240, 1748}, {2480, 3508}, {3508, 4961}};
    const int size = static_cast<int>(state.range(0));
    auto& booklet = booklets[size];
    if (!booklet)
        booklet = std::make_unique<Booklet>(sizes[size][0], sizes[size][1], 8);
    state.SetLabel(size == 0 ? "A6" : size == 1 ? "A4" : "A3");
    const std::string report = booklet->File(".peak");
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        booklet->EmptyOutput();
        state.ResumeTiming();
        const auto [status, rss] = Spawn({kTime, "-f", "%M", "-o", report, kFoliotag, "run", booklet->plan, "--folder",
                                          booklet->out, "--jobs", "1"});
        if (status != 0)
            state.SkipWithError("foliotag run failed");
        peak = std::max(peak, std::stol(ReadFile(report)));
    }
    Counters(state, *booklet);
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
    state.counters["page_mb"] =
        static_cast<double>(booklet->bytes) / static_cast<double>(booklet->sources.size()) / 1e6;
}
BENCHMARK(BM_PeakMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

} // namespace

BENCHMARK_MAIN();
