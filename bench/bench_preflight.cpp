// SPDX-License-Identifier: MIT
// What the preflight adds to `show --json` on a 999-page plan. BM_ShowJsonCommand is the command
// itself, spawned; BM_Forecasts the forecasts of every page of the open plan as show makes them,
// with the preflight (1) and without (0). The preflight adds the difference of the two
// BM_Forecasts to BM_ShowJsonCommand, which is to be under 5 % of it; BM_ShowForecasts puts the
// same beside the plan's opening alone, in process.
// Every check is on: a trim (A4, the pages' own size), hidden numbers, outside alignment, a
// minimum resolution and no knockout, so the image under every visible number is read. The
// JSON text show writes besides is left out, which makes the share measured here the larger.
//
// Twenty distinct A4 300-dpi grey files are generated once and reused across the pages, so both
// sides run over a warm page cache.

#include "framework/CException.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const std::string kFoliotag = std::string(FOLIOTAG_BINARY_DIR) + "/src/cli/foliotag";
constexpr std::uint32_t kPages = 999;
constexpr int kDistinctFiles = 20;

struct PlanOnDisk {
    TempDir dir;
    std::string planPath;

    PlanOnDisk()
    {
        std::vector<std::string> files;
        for (int i = 0; i < kDistinctFiles; ++i) {
            EpsRecipe recipe;
            recipe.width = 2480;
            recipe.height = 3508;
            recipe.dpi = 300;
            recipe.pixel = [i](int x, int y) { return static_cast<std::uint8_t>(128 + (x / 8 + y / 8 + i) % 128); };
            files.push_back(dir.File("page" + std::to_string(i + 1) + ".eps"));
            WriteFile(files.back(), BuildEps(recipe).bytes);
        }
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(kPages);
        for (std::uint32_t i = 0; i < kPages; ++i)
            doc.m_pages[i]->m_sourcePath = files[i % kDistinctFiles];
        NumberingSettings& s = doc.m_numbering;
        s.m_trimWidth = 210, s.m_trimHeight = 297;
        s.m_hidden = true;
        s.m_numberAlign = NumberAlign::Outside;
        s.m_placementMode = 1;
        s.m_minDpi = 350;
        planPath = dir.File("booklet.dai");
        doc.OnSaveDocument(planPath);
    }
};

PlanOnDisk& Plan()
{
    static PlanOnDisk plan;
    return plan;
}

// show: the plan opened, then every page's forecast on the analysis's threads, which give the
// list's rows and each page's fields.
void BM_ShowForecasts(benchmark::State& state)
{
    const auto preflight = state.range(0) != 0 ? WithPreflight::Yes : WithPreflight::No;
    PlanOnDisk& plan = Plan();
    std::size_t warnings = 0;
    for (auto _ : state) {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        try {
            doc.OnOpenDocument(plan.planPath);
        } catch (const CException& e) {
            state.SkipWithError(e.what());
            return;
        }
        const std::vector<PageForecast> forecasts = ForecastPages(doc, preflight);
        warnings = 0;
        for (const PageForecast& forecast : forecasts)
            warnings += forecast.preflight.size();
        benchmark::DoNotOptimize(forecasts.back().numberCell);
    }
    // Every page is short of the minimum resolution: the checks ran.
    if (preflight == WithPreflight::Yes && warnings < kPages)
        state.SkipWithError("the preflight found less than it should");
    state.counters["warnings"] = static_cast<double>(warnings);
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_ShowForecasts)->Arg(0)->Arg(1)->ArgName("preflight")->Unit(benchmark::kMillisecond);

// The forecasts alone, on the plan opened once.
void BM_Forecasts(benchmark::State& state)
{
    const auto preflight = state.range(0) != 0 ? WithPreflight::Yes : WithPreflight::No;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(Plan().planPath);
    for (auto _ : state)
        benchmark::DoNotOptimize(ForecastPages(doc, preflight).back().numberCell);
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_Forecasts)->Arg(0)->Arg(1)->ArgName("preflight")->Unit(benchmark::kMillisecond);

// `foliotag show PLAN --json`, its output thrown away.
void BM_ShowJsonCommand(benchmark::State& state)
{
    const std::string plan = Plan().planPath;
    for (auto _ : state) {
        std::vector<std::string> argv = {kFoliotag, "show", plan, "--json"};
        std::vector<char*> pointers;
        for (std::string& arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("foliotag show --json failed");
            return;
        }
    }
}
BENCHMARK(BM_ShowJsonCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
