// SPDX-License-Identifier: MIT
// `foliotag proof` of a 999-page plan of A4 300-dpi grey pages (2480 x 3508, 8.7 MB each) on
// A4 sheets, beside `foliotag run` of the same plan, each under GNU time (/usr/bin/time) for
// its peak resident set. The plan's pages are 24 page images, each under 41 or 42 names (hard
// links), so the sources stay in the page cache as they would for a booklet just made; the
// run writes 999 copies into an output folder emptied before each iteration (outside the
// timing). The program's time includes opening the plan, which analyses every page.
//
// Counters: pages_per_second, peak_rss_kb; pdf_mb for the proof.
//
// BM_FoliotagProofColour: `foliotag proof --zoom-numbers` of a 40-page plan numbered with all
// formats whose pages are A4 300-dpi CMYK in ASCII hex (2480 x 3508, line-interleaved as
// Photoshop writes it, 70 MB each) at 1, 4 and 15 jobs. The proof decodes each page's rows as it
// reads them and reduces them at once, so its memory is that of a few blocks and the thumbnails a
// job, whatever the page size: the goal is at most 250 MB at any number of jobs. The pages are 4
// page images under 10 names each. Counters: pages_per_second, peak_rss_mb (GNU time's %M of the
// proof; the child's own ru_maxrss would count this process's pages, which a spawned child shares
// until it runs the program).

#include "TextPage.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kFoliotag = std::string(FOLIOTAG_BINARY_DIR) + "/src/cli/foliotag";
const char* const kTime = "/usr/bin/time";
constexpr int kPages = 999;
constexpr int kImages = 24;

int Spawn(std::vector<std::string> argv)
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
    const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

struct Booklet {
    TempDir dir;
    std::string plan = dir.File("booklet.dai");
    std::string out = dir.File("out");
    std::string pdf = dir.File("proof.pdf");

    Booklet()
    {
        std::vector<std::string> images;
        for (int i = 0; i < kImages; ++i) {
            EpsRecipe recipe;
            recipe.width = 2480;
            recipe.height = 3508;
            recipe.dpi = 300;
            recipe.pixel = [i](int x, int y) { return TextPixel(x, y, i); };
            images.push_back(dir.File("image" + std::to_string(i) + ".eps"));
            WriteFile(images.back(), BuildEps(recipe).bytes);
        }
        fs::create_directory(dir.File("pages"));
        std::vector<std::string> assign{kFoliotag, "assign", plan, "--page", "1"};
        for (int page = 1; page <= kPages; ++page) {
            char name[32];
            std::snprintf(name, sizeof name, "pages/page%03d.eps", page);
            fs::create_hard_link(images[static_cast<std::size_t>(page - 1) % kImages], dir.File(name));
            assign.push_back(dir.File(name));
        }
        Spawn({kFoliotag, "new", plan, "--pages", std::to_string(kPages)});
        Spawn(assign);
        fs::create_directory(out);
    }

    ~Booklet() { EmptyOutput(); }

    void EmptyOutput()
    {
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove(entry.path());
    }
};

Booklet& Plan()
{
    static Booklet booklet;
    return booklet;
}

// Runs the program under GNU time; its peak resident set in kilobytes, or -1 when it failed.
long Measured(const TempDir& dir, std::vector<std::string> command)
{
    const std::string report = dir.File(".peak");
    std::vector<std::string> argv{kTime, "-f", "%M", "-o", report};
    argv.insert(argv.end(), command.begin(), command.end());
    if (Spawn(argv) != 0)
        return -1;
    return std::stol(ReadFile(report));
}

void Counters(benchmark::State& state, long peak)
{
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

// Argument: --jobs (0: the default, one per core); the second: 1 with --zoom-numbers.
void BM_FoliotagProof(benchmark::State& state)
{
    if (!fs::exists(kTime)) {
        state.SkipWithError("GNU time (/usr/bin/time) is not installed");
        return;
    }
    Booklet& booklet = Plan();
    std::vector<std::string> argv{kFoliotag, "proof", booklet.plan, "-o", booklet.pdf};
    if (state.range(0) > 0) {
        argv.push_back("--jobs");
        argv.push_back(std::to_string(state.range(0)));
    }
    if (state.range(1) != 0)
        argv.push_back("--zoom-numbers");
    state.SetLabel((state.range(0) > 0 ? "--jobs " + std::to_string(state.range(0)) : std::string("default jobs")) +
                   (state.range(1) != 0 ? " --zoom-numbers" : ""));
    long peak = 0;
    for (auto _ : state) {
        const long rss = Measured(booklet.dir, argv);
        if (rss < 0)
            state.SkipWithError("foliotag proof failed");
        peak = std::max(peak, rss);
    }
    Counters(state, peak);
    state.counters["pdf_mb"] = static_cast<double>(fs::file_size(booklet.pdf)) / 1e6;
}
BENCHMARK(BM_FoliotagProof)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_FoliotagRun(benchmark::State& state)
{
    if (!fs::exists(kTime)) {
        state.SkipWithError("GNU time (/usr/bin/time) is not installed");
        return;
    }
    Booklet& booklet = Plan();
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        booklet.EmptyOutput();
        state.ResumeTiming();
        const long rss = Measured(booklet.dir, {kFoliotag, "run", booklet.plan, "--folder", booklet.out});
        if (rss < 0)
            state.SkipWithError("foliotag run failed");
        peak = std::max(peak, rss);
    }
    Counters(state, peak);
}
BENCHMARK(BM_FoliotagRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// ---- colour pages ----

constexpr int kColourPages = 40;
constexpr int kColourImages = 4;

struct ColourBooklet {
    TempDir dir;
    std::string plan = dir.File("colour.dai");
    std::string pdf = dir.File("proof.pdf");

    ColourBooklet()
    {
        std::vector<std::string> images;
        for (int i = 0; i < kColourImages; ++i) {
            EpsRecipe recipe;
            recipe.width = 2480;
            recipe.height = 3508;
            recipe.dpi = 300;
            recipe.mode = 4;
            recipe.encoding = 2;
            recipe.invertedDecode = true;
            // Light colour bands, 255 no ink, so that the number stands on a page of every channel.
            recipe.sample = [i](int x, int y, int c) -> std::uint8_t {
                return static_cast<std::uint8_t>(c == 3 ? 255 : 200 + ((x / 97 + y / 89 + c + i) % 5) * 11);
            };
            images.push_back(dir.File("image" + std::to_string(i) + ".eps"));
            WriteEps(images.back(), recipe);
        }
        fs::create_directory(dir.File("pages"));
        std::vector<std::string> assign{kFoliotag, "assign", plan, "--page", "1"};
        for (int page = 1; page <= kColourPages; ++page) {
            char name[32];
            std::snprintf(name, sizeof name, "pages/page%02d.eps", page);
            fs::create_hard_link(images[static_cast<std::size_t>(page - 1) % kColourImages], dir.File(name));
            assign.push_back(dir.File(name));
        }
        Spawn({kFoliotag, "new", plan, "--pages", std::to_string(kColourPages)});
        Spawn(assign);
        Spawn({kFoliotag, "numbering", plan, "--formats", "all"});
    }
};

ColourBooklet& ColourPlan()
{
    static ColourBooklet booklet;
    return booklet;
}

// Argument: --jobs.
void BM_FoliotagProofColour(benchmark::State& state)
{
    if (!fs::exists(kTime)) {
        state.SkipWithError("GNU time (/usr/bin/time) is not installed");
        return;
    }
    ColourBooklet& booklet = ColourPlan();
    const std::vector<std::string> argv{kFoliotag,   "proof",          booklet.plan, "-o",
                                        booklet.pdf, "--zoom-numbers", "--jobs",     std::to_string(state.range(0))};
    state.SetLabel("CMYK ASCII hex A4, --jobs " + std::to_string(state.range(0)));
    long peak = 0;
    for (auto _ : state) {
        const long rss = Measured(booklet.dir, argv);
        if (rss < 0)
            state.SkipWithError("foliotag proof failed");
        peak = std::max(peak, rss);
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(kColourPages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_FoliotagProofColour)->Arg(1)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
