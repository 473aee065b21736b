// SPDX-License-Identifier: MIT
// `foliotag run` on a plan of A4 300-dpi grey pages (2480 x 3508, 8.7 MB each), next to `cp` of
// the same files into an empty folder on the same disk, and next to `cp` followed by a sync of
// what it wrote: the run returns with every output on disk (each copy synced before its rename,
// the folder after), which `cp` alone does not. Each of them on the temporary folder (the
// machine's own disk), on a loop-mounted XFS with reflink=1, where the copies are clones, and on
// a loop-mounted ext4 (the loop mounts need root). Each iteration starts from an empty output
// folder, emptied and synced outside the timing; the sources stay in the page cache. The
// program's time includes opening the plan, which analyses every page, and finding the font.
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

    // Emptied and synced: no iteration pays for writing out the one before.
    void EmptyOutput()
    {
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove(entry.path());
        const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::syncfs(fd);
        ::close(fd);
    }
};

Booklet& A4()
{
    static Booklet booklet(2480, 3508, kPages);
    return booklet;
}

// The same pages on a file system of their own (a loop mount).
struct OnLoop {
    TempDir dir;
    LoopMount disk;
    std::unique_ptr<Booklet> booklet;

    explicit OnLoop(LoopFileSystem kind) : disk(dir.Path(), 2ll << 30, kind)
    {
        if (disk.Mounted())
            booklet = std::make_unique<Booklet>(2480, 3508, kPages, disk.Path());
    }
};

// Where the pages and their output folder are: 0 the temporary folder, 1 XFS, 2 ext4.
Booklet* PagesOn(benchmark::State& state, int where)
{
    if (where == 0)
        return &A4();
    static std::map<int, std::unique_ptr<OnLoop>> loops;
    auto& loop = loops[where];
    if (!loop)
        loop = std::make_unique<OnLoop>(where == 1 ? LoopFileSystem::Xfs : LoopFileSystem::Ext4);
    if (!loop->booklet)
        state.SkipWithError(loop->disk.Error().c_str());
    return loop->booklet.get();
}

const char* WhereName(std::int64_t where)
{
    return where == 0 ? "temporary folder" : where == 1 ? "xfs" : "ext4";
}

void Counters(benchmark::State& state, const Booklet& booklet)
{
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(booklet.sources.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(booklet.bytes));
}

// Argument: where (0 the temporary folder, 1 XFS, 2 ext4).
void BM_Cp(benchmark::State& state)
{
    Booklet* booklet = PagesOn(state, static_cast<int>(state.range(0)));
    if (!booklet)
        return;
    std::vector<std::string> argv{"cp"};
    argv.insert(argv.end(), booklet->sources.begin(), booklet->sources.end());
    argv.push_back(booklet->out + "/");
    state.SetLabel(WhereName(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        booklet->EmptyOutput();
        state.ResumeTiming();
        if (Spawn(argv).first != 0)
            state.SkipWithError("cp failed");
    }
    Counters(state, *booklet);
}
BENCHMARK(BM_Cp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Arguments: where, and the sync after `cp`: 0 `sync -f` of the output folder (its whole file
// system), 1 `sync` of every copy and the folder (each one's fsync).
void BM_CpThenSync(benchmark::State& state)
{
    Booklet* booklet = PagesOn(state, static_cast<int>(state.range(0)));
    if (!booklet)
        return;
    std::vector<std::string> copy{"cp"};
    copy.insert(copy.end(), booklet->sources.begin(), booklet->sources.end());
    copy.push_back(booklet->out + "/");
    std::vector<std::string> sync{"sync"};
    if (state.range(1) == 0) {
        sync.push_back("-f");
    } else {
        for (const std::string& source : booklet->sources)
            sync.push_back(booklet->out + "/" + fs::path(source).filename().string());
    }
    sync.push_back(booklet->out);
    state.SetLabel(std::string(WhereName(state.range(0))) + (state.range(1) == 0 ? ", sync -f" : ", sync FILES"));
    for (auto _ : state) {
        state.PauseTiming();
        booklet->EmptyOutput();
        state.ResumeTiming();
        if (Spawn(copy).first != 0 || Spawn(sync).first != 0)
            state.SkipWithError("cp or sync failed");
    }
    Counters(state, *booklet);
}
BENCHMARK(BM_CpThenSync)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Arguments: where, and --jobs (0: the default, one per core).
void BM_FoliotagRun(benchmark::State& state)
{
    Booklet* booklet = PagesOn(state, static_cast<int>(state.range(0)));
    if (!booklet)
        return;
    std::vector<std::string> argv{kFoliotag, "run", booklet->plan, "--folder", booklet->out};
    if (state.range(1) > 0) {
        argv.push_back("--jobs");
        argv.push_back(std::to_string(state.range(1)));
    }
    state.SetLabel(std::string(WhereName(state.range(0))) + ", " +
                   (state.range(1) > 0 ? "--jobs " + std::to_string(state.range(1)) : "default jobs"));
    for (auto _ : state) {
        state.PauseTiming();
        booklet->EmptyOutput();
        state.ResumeTiming();
        if (Spawn(argv).first != 0)
            state.SkipWithError("foliotag run failed");
    }
    Counters(state, *booklet);
}
BENCHMARK(BM_FoliotagRun)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// One plain read of every source on XFS: what the clone leaves the run to do.
void BM_XfsReadSourcesOnce(benchmark::State& state)
{
    Booklet* booklet = PagesOn(state, 1);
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
