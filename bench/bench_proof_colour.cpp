// SPDX-License-Identifier: MIT
// `foliotag proof --zoom-numbers` of a 40-page plan numbered with all formats whose pages are A4
// 300-dpi CMYK in ASCII hex (2480 x 3508, line-interleaved as Photoshop writes it, 70 MB each)
// at 1, 4 and 15 jobs. The proof decodes each page's rows as it reads them and reduces them at
// once, so its memory is that of a few blocks and the thumbnails a job, whatever the page size:
// the goal is at most 250 MB at any number of jobs. The pages are 4 page images under 10 names
// each (hard links), so the sources stay in the page cache. The program's time includes opening
// the plan, which analyses every page.
//
// Counters: pages_per_second, peak_rss_mb (GNU time's %M of the proof; the child's own ru_maxrss
// would count this process's pages, which a spawned child shares until it runs the program).

#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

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
constexpr int kPages = 40;
constexpr int kImages = 4;

const char* const kTime = "/usr/bin/time";

// Runs argv with its output thrown away; its exit status (-1 when it did not end by itself).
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

struct ColourBooklet {
    TempDir dir;
    std::string plan = dir.File("colour.dai");
    std::string pdf = dir.File("proof.pdf");

    ColourBooklet()
    {
        std::vector<std::string> images;
        for (int i = 0; i < kImages; ++i) {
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
        for (int page = 1; page <= kPages; ++page) {
            char name[32];
            std::snprintf(name, sizeof name, "pages/page%02d.eps", page);
            fs::create_hard_link(images[static_cast<std::size_t>(page - 1) % kImages], dir.File(name));
            assign.push_back(dir.File(name));
        }
        Spawn({kFoliotag, "new", plan, "--pages", std::to_string(kPages)});
        Spawn(assign);
        Spawn({kFoliotag, "numbering", plan, "--formats", "all"});
    }
};

// Runs the program under GNU time; its peak resident set in kilobytes, or -1 when it failed.
long Measured(const ColourBooklet& booklet, std::vector<std::string> command)
{
    const std::string report = booklet.dir.File(".peak");
    std::vector<std::string> argv{kTime, "-f", "%M", "-o", report};
    argv.insert(argv.end(), command.begin(), command.end());
    if (Spawn(argv) != 0)
        return -1;
    return std::stol(ReadFile(report));
}

ColourBooklet& Plan()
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
    ColourBooklet& booklet = Plan();
    const std::vector<std::string> argv{kFoliotag,   "proof",          booklet.plan, "-o",
                                        booklet.pdf, "--zoom-numbers", "--jobs",     std::to_string(state.range(0))};
    state.SetLabel("CMYK ASCII hex A4, --jobs " + std::to_string(state.range(0)));
    long peak = 0;
    for (auto _ : state) {
        const long rss = Measured(booklet, argv);
        if (rss < 0)
            state.SkipWithError("foliotag proof failed");
        peak = std::max(peak, rss);
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_FoliotagProofColour)->Arg(1)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
