// SPDX-License-Identifier: MIT
// The stamp alone on one A4 300-dpi grey page (2480 x 3508, 8.7 MB), against one sequential
// scan of the same bytes in memory (a memrchr over every byte). The stamp has to read the
// whole copy once in blocks (the keyword is searched from the end backward); apart from that
// it should cost next to nothing. The halo is made by dilation (the way used) or literally, by
// drawing the text (2r + 1)^2 times into a mask the size of the page.
//
// Counters: bytes_per_second over the copy; mask_bytes, the mask the stamp holds.

#include "framework/ExclusiveFile.h"
#include "framework/ScriptedHost.h"
#include "numbering/NumberMask.h"
#include "numbering/TextRasteriser.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 2480, kHeight = 3508, kDpi = 300;

// Two pages as a scanner gives them. "text": white paper, lines of black text whose stroke
// edges hold the other grey levels (about one pixel in twenty of a line). "tones": lines of
// every grey level equally often, the hardest case for the backward search, which meets the
// keyword's last byte once in every 256 bytes there. Neither holds the byte 1, which the
// baseline scans for.
std::uint8_t TextPixel(int x, int y)
{
    const bool inLine = (y / 48) % 2 == 1 && x > 150 && x < kWidth - 150;
    if (!inLine)
        return 255;
    const unsigned h = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u >> 24; // 0-255
    if (h < 150)
        return 255;
    if (h < 243)
        return 12;
    return static_cast<std::uint8_t>(2 + (h * 37) % 250);
}

std::uint8_t TonePixel(int x, int y)
{
    const bool inLine = (y / 48) % 2 == 1 && x > 150 && x < kWidth - 150;
    if (!inLine)
        return 255;
    const auto v = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
    return v == 1 ? 2 : v;
}

struct Page {
    TempDir dir;
    EpsFile file;
    std::string copy = dir.File("P001.eps");
    ScriptedHost host;
    CFoliotagDoc doc{host};

    explicit Page(std::uint8_t (*pixel)(int, int))
    {
        EpsRecipe recipe;
        recipe.width = kWidth;
        recipe.height = kHeight;
        recipe.dpi = kDpi;
        recipe.pixel = pixel;
        file = BuildEps(recipe);
        WriteFile(copy, file.bytes);
        doc.SetUpPages(4);
        PageRecord& page = *doc.m_pages[0];
        page.m_sourcePath = dir.File("source.eps");
        page.m_widthPixels = kWidth;
        page.m_heightPixels = kHeight;
        page.m_dpi = kDpi;
        page.m_dataKeyword = recipe.keyword;
        page.m_encoding = 1;
        page.m_colorKind = 1;
        page.m_padChannels = 0;
        page.m_blockSize = kWidth;
        page.m_processable = 1;
        // The plan's defaults: centred at 87 % down, 14 points, a border of 9 %.
    }
};

// Argument 0 of each benchmark: 0 the text page, 1 the tones page.
Page& ThePage(const benchmark::State& state)
{
    static Page text(TextPixel), tones(TonePixel);
    return state.range(0) == 0 ? text : tones;
}

const char* PageName(const benchmark::State& state)
{
    return state.range(0) == 0 ? "text" : "tones";
}

void BytesCounter(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(ThePage(state).file.bytes.size()));
}

void BM_MemrchrInMemory(benchmark::State& state)
{
    const std::string& bytes = ThePage(state).file.bytes;
    state.SetLabel(PageName(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(::memrchr(bytes.data(), '\x01', bytes.size()));
    BytesCounter(state);
}
BENCHMARK(BM_MemrchrInMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole stamp on the copy: open, search in blocks, font, mask, composite, write, release. Stamping the
// same copy again writes the same bytes.
void BM_StampFile(benchmark::State& state)
{
    Page& page = ThePage(state);
    const auto method = state.range(1) == 0 ? MaskMethod::Dilation : MaskMethod::Literal;
    state.SetLabel(std::string(PageName(state)) + (method == MaskMethod::Dilation ? ", dilation" : ", literal"));
    for (auto _ : state)
        benchmark::DoNotOptimize(StampPage(RequestFor(page.doc, 0, StampAtPath{}, page.copy, method)).messages);
    BytesCounter(state);
}
BENCHMARK(BM_StampFile)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The stamp without the file: the page's bytes in memory, so the search is a plain scan.
void BM_StampBuffer(benchmark::State& state)
{
    Page& page = ThePage(state);
    const auto method = state.range(1) == 0 ? MaskMethod::Dilation : MaskMethod::Literal;
    state.SetLabel(std::string(PageName(state)) + (method == MaskMethod::Dilation ? ", dilation" : ", literal"));
    std::vector<unsigned char> bytes(page.file.bytes.begin(), page.file.bytes.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(StampPage(RequestFor(page.doc, 0, StampInMemory{bytes}, page.copy, method)).messages);
    BytesCounter(state);
}
BENCHMARK(BM_StampBuffer)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The stamp on the copy without and with the hidden gutter number, and with auto knockout (which
// reads the image under both numbers first): the second number adds a small mask and the rows it
// covers at the spine edge.
void BM_StampFileHidden(benchmark::State& state)
{
    Page& page = ThePage(state);
    NumberingSettings& settings = page.doc.m_numbering;
    const NumberingSettings kept = settings;
    settings.m_hidden = state.range(1) > 0;
    settings.m_knockout = state.range(1) == 2 ? Knockout::Auto : Knockout::Never;
    static const char* const kLabels[] = {"without hidden", "with hidden", "with hidden, auto knockout"};
    state.SetLabel(std::string(PageName(state)) + ", " + kLabels[state.range(1)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(StampPage(RequestFor(page.doc, 0, StampAtPath{}, page.copy)).messages);
    settings = kept;
    WriteFile(page.copy, page.file.bytes);
    BytesCounter(state);
}
BENCHMARK(BM_StampFileHidden)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// The number alone: font, one rasterisation and the dilated mask, or the (2r + 1)^2 drawings
// into a page-sized mask.
void BM_NumberMask(benchmark::State& state)
{
    Page& page = ThePage(state);
    LogFont font = page.doc.m_numbering.m_numberFont;
    font.lfHeight = NumberFontHeight(page.doc.m_numbering.m_pointSize, kDpi);
    int error = 0;
    const auto opened = TextFont::Open(font, error);
    const long long x = AnchorFromPercent(kWidth, page.doc.m_numbering.m_centerX);
    const long long y = AnchorFromPercent(kHeight, page.doc.m_numbering.m_vertY);
    const long long r = HaloRadius(page.doc.m_numbering.m_borderPercent, opened->LineHeight());
    const bool literal = state.range(1) == 1;
    state.SetLabel(literal ? "literal" : "dilation");
    std::size_t maskBytes = 0;
    for (auto _ : state) {
        NumberMask mask;
        if (literal) {
            mask.width = kWidth;
            mask.height = kHeight;
            mask.levels.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
            for (long long dy = -r; dy <= r; ++dy)
                for (long long dx = -r; dx <= r; ++dx) {
                    TextCoverage coverage;
                    benchmark::DoNotOptimize(opened->Render("999", coverage, error));
                    for (int j = 0; j < coverage.height; ++j)
                        for (int i = 0; i < coverage.width; ++i)
                            if (coverage.At(i, j))
                                mask.levels[static_cast<std::size_t>(y + dy + coverage.top + j) * kWidth +
                                            static_cast<std::size_t>(x + dx + coverage.left + i)] = kMaskHalo;
                }
        } else {
            TextCoverage coverage;
            benchmark::DoNotOptimize(opened->Render("999", coverage, error));
            benchmark::DoNotOptimize(
                BuildNumberMask(coverage, x, y, r,
                                PixelRect{std::max(x - r, 0ll), std::max(y - r, 0ll), kWidth, kHeight}, mask, error));
        }
        maskBytes = mask.levels.size();
        benchmark::DoNotOptimize(mask.levels.data());
    }
    state.counters["mask_bytes"] = static_cast<double>(maskBytes);
    state.counters["radius"] = static_cast<double>(r);
}
BENCHMARK(BM_NumberMask)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
