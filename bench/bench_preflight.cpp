// SPDX-License-Identifier: MIT
// What the preflight adds to `show --json` on a 999-page plan: the plan opened (every page
// analysed) and every page's forecast made as show makes it, with the preflight and without.
// Compare the two means: the preflight is to add under 5 %.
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
#include <string>
#include <vector>

namespace {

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

} // namespace

BENCHMARK_MAIN();
