// SPDX-License-Identifier: MIT
// `foliotag proof` next to its floor, reading the plan's page files once: its time per 100
// pages, the ratio of its time to that one read, and its peak resident set (GNU time,
// /usr/bin/time), for
//   - 200 A4 300-dpi grey pages (2480 x 3508, 8.7 MB each; 24 images under several names each,
//     so the sources stay in the page cache as for a booklet just made), default jobs and one;
//   - 10 A4 600-dpi pages (4960 x 7016, 35 MB) and 10 A3 600-dpi pages (7016 x 9921, 70 MB),
//     default jobs, for the memory a page's size costs;
//   - 10 sparse A3 600-dpi pages (holes of zeros that take no disk), which must cost no more.
// The machine is shared, so the variants of a set are run in turn, round after round, and the
// medians are reported. With FOLIOTAG_BASELINE naming another build of the program, that one
// runs in the same rounds (counters base_*), for figures before and after a change.
//
// Counters: read_ms (the one read), proof_ms, per_100_pages_ms, ratio (proof / read), peak_mb;
// the same with _j1 for --jobs 1, and base_ for the baseline.

#include "TextPage.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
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
constexpr int kRounds = 5;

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

struct PageSet {
    const char* name;
    int width, height, dpi;
    int pages, images;
    bool hole;
};

const PageSet kSets[] = {
    {"200 A4 300-dpi pages", 2480, 3508, 300, 200, 24, false},
    {"10 A4 600-dpi pages", 4960, 7016, 600, 10, 2, false},
    {"10 A3 600-dpi pages", 7016, 9921, 600, 10, 2, false},
    {"10 sparse A3 600-dpi pages", 7016, 9921, 600, 10, 10, true},
};

struct Booklet {
    TempDir dir;
    std::string plan = dir.File("booklet.dai");
    std::string pdf = dir.File("proof.pdf");
    std::vector<std::string> pages;

    explicit Booklet(const PageSet& set)
    {
        std::vector<std::string> images;
        for (int i = 0; i < set.images; ++i) {
            EpsRecipe recipe;
            recipe.width = set.width;
            recipe.height = set.height;
            recipe.dpi = set.dpi;
            recipe.pixel = [i](int x, int y) { return TextPixel(x % 2480, y, i); };
            images.push_back(dir.File("image" + std::to_string(i) + ".eps"));
            WriteEps(images.back(), recipe, set.hole);
        }
        fs::create_directory(dir.File("pages"));
        std::vector<std::string> assign{kFoliotag, "assign", plan, "--page", "1"};
        for (int page = 1; page <= set.pages; ++page) {
            char name[32];
            std::snprintf(name, sizeof name, "pages/page%03d.eps", page);
            fs::create_hard_link(images[static_cast<std::size_t>(page - 1) % images.size()], dir.File(name));
            pages.push_back(dir.File(name));
        }
        assign.insert(assign.end(), pages.begin(), pages.end());
        Spawn({kFoliotag, "new", plan, "--pages", std::to_string(set.pages)});
        Spawn(assign);
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Every page file read once, as a reader of the sources would: its time in seconds.
double ReadOnce(const Booklet& booklet)
{
    static std::vector<char> buffer(std::size_t{1} << 20);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& page : booklet.pages) {
        const int fd = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}

// One proof under GNU time: its time in seconds and peak resident set in MB, or -1.
std::pair<double, double> Proof(const Booklet& booklet, const std::string& program, int jobs)
{
    const std::string report = booklet.dir.File(".peak");
    std::vector<std::string> argv{kTime, "-f", "%M", "-o", report, program, "proof", booklet.plan, "-o", booklet.pdf};
    if (jobs > 0) {
        argv.push_back("--jobs");
        argv.push_back(std::to_string(jobs));
    }
    const auto start = std::chrono::steady_clock::now();
    const int status = Spawn(argv);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (status != 0)
        return {-1, -1};
    return {seconds, std::stod(ReadFile(report)) / 1024.0};
}

// Argument: the index of the page set.
void BM_ProofFloor(benchmark::State& state)
{
    if (!fs::exists(kTime)) {
        state.SkipWithError("GNU time (/usr/bin/time) is not installed");
        return;
    }
    const PageSet& set = kSets[state.range(0)];
    state.SetLabel(set.name);
    const Booklet booklet(set);
    const char* baseline = std::getenv("FOLIOTAG_BASELINE");
    struct Variant {
        std::string prefix, program;
        int jobs;
    };
    std::vector<Variant> variants{{"", kFoliotag, 0}};
    if (set.pages >= 100)
        variants.push_back({"_j1", kFoliotag, 1});
    if (baseline != nullptr && *baseline != '\0') {
        variants.push_back({"base_", baseline, 0});
        if (set.pages >= 100)
            variants.push_back({"base_j1_", baseline, 1});
    }
    std::vector<double> reads;
    std::map<std::string, std::vector<double>> times, peaks;
    for (auto _ : state) {
        ReadOnce(booklet); // into the page cache
        for (int round = 0; round < kRounds; ++round) {
            reads.push_back(ReadOnce(booklet));
            for (const Variant& variant : variants) {
                const auto [seconds, peak] = Proof(booklet, variant.program, variant.jobs);
                if (seconds < 0) {
                    state.SkipWithError(("foliotag proof failed: " + variant.program).c_str());
                    return;
                }
                times[variant.prefix].push_back(seconds);
                peaks[variant.prefix].push_back(peak);
            }
        }
    }
    const double read = Median(reads);
    state.counters["read_ms"] = read * 1000;
    for (const Variant& variant : variants) {
        const double proof = Median(times[variant.prefix]);
        const std::string p = variant.prefix;
        const std::string s = p == "_j1" ? "_j1" : "";
        const std::string head = p == "_j1" ? "" : p;
        state.counters[head + "proof_ms" + s] = proof * 1000;
        state.counters[head + "per_100_pages_ms" + s] = proof * 1000 * 100 / set.pages;
        state.counters[head + "ratio" + s] = proof / read;
        state.counters[head + "peak_mb" + s] = *std::max_element(peaks[p].begin(), peaks[p].end());
    }
}
BENCHMARK(BM_ProofFloor)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
