// SPDX-License-Identifier: MIT
// The stamp of the pages whose copies change length, beside a plain copy of the same file: the
// real ASCII85 bitmap page (100 x 67), the real grey JPEG page (8 x 4) and the real RGB JPEG page
// (1890 x 1417, 4:2:0 in ASCII85, 110 KB). Each stamp reads the page whole, decodes its data
// (ASCII85; for JPEG the coefficients, then only the blocks under the number), writes the changed
// groups or the stream again and the file anew from its first change. The copy is put back
// outside the timing before each stamp, so every stamp starts from the source's bytes.
//
// Counters: bytes_per_second over the copy.

#include "framework/ScriptedHost.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "support/RealEps.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const char* const kFiles[] = {"pillow_1.eps", "mde_8x4x8bit-Grayscale.eps", "exiv2_photoshop-e9-win.eps"};
const char* const kNames[] = {"ASCII85 bitmap 100x67", "JPEG grey 8x4", "JPEG RGB 1890x1417"};

struct Page {
    TempDir dir;
    std::string copy = dir.File("P001.eps");
    std::string bytes;
    ScriptedHost host;
    CFoliotagDoc doc{host};

    explicit Page(const std::string& name)
    {
        const std::string source = dir.File("source.eps");
        bytes = ReadFile(RealEps(name));
        WriteFile(source, bytes);
        WriteFile(copy, bytes);
        doc.SetUpPages(4);
        doc.m_numbering.m_formats = PageFormats::All;
        doc.AssignPaths(0, {source});
    }
};

Page& ThePage(const benchmark::State& state)
{
    static std::unique_ptr<Page> pages[std::size(kFiles)];
    const auto k = static_cast<std::size_t>(state.range(0));
    if (!pages[k])
        pages[k] = std::make_unique<Page>(kFiles[k]);
    return *pages[k];
}

void BM_StampChangingLength(benchmark::State& state)
{
    Page& page = ThePage(state);
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(page.copy, page.bytes);
        state.ResumeTiming();
        const StampOutcome outcome = StampPage(RequestFor(page.doc, 0, StampAtPath{}, page.copy));
        if (!outcome.messages.empty() || !outcome.copySize)
            state.SkipWithError(outcome.messages.empty() ? "the copy kept its length"
                                                         : outcome.messages.front().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.bytes.size()));
}
BENCHMARK(BM_StampChangingLength)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The copy the run makes before it stamps, for comparison: the file's bytes written anew.
void BM_CopyOfTheSamePage(benchmark::State& state)
{
    Page& page = ThePage(state);
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state)
        WriteFile(page.copy, page.bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.bytes.size()));
}
BENCHMARK(BM_CopyOfTheSamePage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
