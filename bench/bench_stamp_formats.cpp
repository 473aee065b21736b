// SPDX-License-Identifier: MIT
// The stamp of one page of each format a plan numbers with all formats, beside the grey page:
// an A4 300-dpi grey page (2480 x 3508, 8.7 MB), the same size in CMYK as Photoshop writes it
// (line-interleaved, 255 no ink, 35 MB), in CMYK as ASCII hex (70 MB), and an A4 one-bit bitmap
// page at 1200 dpi (9921 x 14031, 17 MB). Each stamp searches its copy for the keyword from the
// end backward, so the cost grows with the file; the colour layouts then write four samples a
// pixel, the hex one first finds its digits from the data start on.
//
// Counters: bytes_per_second over the copy.

#include "framework/ScriptedHost.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct Page {
    TempDir dir;
    std::string copy = dir.File("P001.eps");
    std::size_t size = 0;
    ScriptedHost host;
    CFoliotagDoc doc{host};

    explicit Page(const EpsRecipe& recipe)
    {
        const std::string source = dir.File("source.eps");
        const std::string bytes = BuildEps(recipe).bytes;
        size = bytes.size();
        WriteFile(source, bytes);
        WriteFile(copy, bytes);
        doc.SetUpPages(4);
        doc.m_numbering.m_formats = PageFormats::All;
        doc.AssignPaths(0, {source});
    }
};

EpsRecipe A4(int mode, int bits, int dpi, int width, int height)
{
    EpsRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.dpi = dpi;
    recipe.mode = mode;
    recipe.bitsPerChannel = bits;
    return recipe;
}

// Argument 0: 0 grey, 1 CMYK, 2 CMYK in ASCII hex, 3 the 1200-dpi bitmap.
Page& ThePage(const benchmark::State& state)
{
    static std::unique_ptr<Page> pages[4];
    const auto k = static_cast<std::size_t>(state.range(0));
    if (!pages[k]) {
        EpsRecipe recipe = k == 0   ? A4(1, 8, 300, 2480, 3508)
                           : k == 3 ? A4(1, 1, 1200, 9921, 14031)
                                    : A4(4, 8, 300, 2480, 3508);
        if (k == 1 || k == 2)
            recipe.invertedDecode = true;
        if (k == 2)
            recipe.encoding = 2;
        if (k == 3)
            recipe.sample = [](int x, int y, int) -> std::uint8_t { return (x / 4 + y / 4) % 9 == 0 ? 0 : 1; };
        pages[k] = std::make_unique<Page>(recipe);
    }
    return *pages[k];
}

void BM_StampFormat(benchmark::State& state)
{
    static const char* const names[] = {"grey A4 300 dpi", "CMYK A4 300 dpi", "CMYK A4 300 dpi, ASCII hex",
                                        "bitmap A4 1200 dpi"};
    Page& page = ThePage(state);
    state.SetLabel(names[state.range(0)]);
    for (auto _ : state) {
        const auto messages = StampPage(RequestFor(page.doc, 0, StampAtPath{}, page.copy)).messages;
        if (!messages.empty())
            state.SkipWithError(messages.front().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size));
}
BENCHMARK(BM_StampFormat)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
