// SPDX-License-Identifier: MIT
// Pages beyond grey as the previews and the proof show them: each format's rows decoded to the
// colours the screen and the PDF show, and the proof's thumbnail in those colours with the
// number and the hidden number where the run draws them.
#include "eps/ImageRows.h"
#include "eps/SampleDecode.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "proof/PageThumb.h"
#include "support/EpsBuilder.h"
#include "support/ShownPage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Format {
    const char* what;
    int mode, bits, encoding;
    bool byLine;
    int pad = 0;
};

const Format kFormats[] = {
    {"RGB by pixel", 3, 8, 1, false},
    {"RGB by line in ASCII hex", 3, 8, 2, true},
    {"CMYK by line, a pad row", 4, 8, 1, true, 1},
    {"CMYK by pixel in ASCII hex", 4, 8, 2, false},
    {"bitmap", 1, 1, 1, false},
    {"bitmap in ASCII hex", 1, 1, 2, false},
    {"grey in ASCII hex", 1, 8, 2, false},
};

// A page of the format analysed as the plan analyses it.
class ShownColourTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};

    void SetUp() override
    {
        doc.SetUpPages(4);
        doc.m_numbering.m_formats = PageFormats::All;
        doc.m_numbering.m_placementMode = 1;
        doc.m_numbering.m_leftX = 10;
        doc.m_numbering.m_rightX = 80;
        doc.m_numbering.m_vertY = 85;
        doc.m_outputFolder = dir.File("out");
        doc.m_filePrefix = "P";
        fs::create_directory(doc.m_outputFolder);
    }

    const PageRecord& Assign(int row, const EpsRecipe& recipe, const std::string& name = "page.eps")
    {
        WriteFile(dir.File(name), BuildEps(recipe).bytes);
        doc.AssignPaths(row, {dir.File(name)});
        RefreshRows(doc);
        return *doc.m_pages[static_cast<std::size_t>(row)];
    }
};

// What a stored sample of the recipe shows as, worked out apart from the decoder.
void Expected(const EpsRecipe& recipe, int x, int y, std::uint8_t* out)
{
    const auto stored = [&](int c) {
        const unsigned v = RecipeSample(recipe, x, y, c);
        return recipe.invertedDecode && recipe.mode != 1 ? 255u - v : v;
    };
    if (recipe.bitsPerChannel == 1) {
        out[0] = RecipeSample(recipe, x, y, 0) != 0 ? 255 : 0;
    } else if (recipe.mode == 3) {
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<std::uint8_t>(stored(c));
    } else if (recipe.mode == 4) {
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<std::uint8_t>(255u - std::min(255u, stored(c) + stored(3)));
    } else {
        out[0] = static_cast<std::uint8_t>(stored(0));
    }
}

TEST_F(ShownColourTest, EveryFormatDecodesToTheColoursItShowsWhateverBlocksTheBytesComeIn)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.what);
        EpsRecipe recipe;
        recipe.width = 37; // a bitmap row of 5 bytes, its last one part used
        recipe.height = 5;
        recipe.mode = f.mode;
        recipe.bitsPerChannel = f.bits;
        recipe.encoding = f.encoding;
        recipe.padChannels = f.pad;
        recipe.blockSize = f.bits == 1 || f.byLine || f.mode == 1 ? -1 : 1;
        recipe.invertedDecode = f.mode == 4;
        recipe.sample = [&](int x, int y, int c) -> std::uint8_t {
            if (f.bits == 1)
                return (x + y) % 3 == 0 ? 0 : 1;
            return static_cast<std::uint8_t>((x * 7 + y * 13 + c * 50) % 256);
        };
        if (f.mode == 1 && f.bits == 8) // a grey page is written from its grey levels
            recipe.pixel = [&](int x, int y) { return recipe.sample(x, y, 0); };
        const PageRecord& page = Assign(0, recipe);
        ASSERT_TRUE(DescribeRow(0, page, PageFormats::All).processable);
        const EpsFile file = BuildEps(recipe);
        const auto* bytes = reinterpret_cast<const unsigned char*>(file.bytes.data());
        // Three bytes at a time: hex pairs and rows split across the blocks.
        std::size_t at = file.dataOffset;
        ImageRows rows(page, PageImageLayout(page), [&](std::span<unsigned char> buffer) {
            const std::size_t n = std::min<std::size_t>({3, buffer.size(), file.bytes.size() - at});
            std::copy(bytes + at, bytes + at + n, buffer.data());
            at += n;
            return n;
        });
        const int channels = f.mode == 1 ? 1 : 3;
        ASSERT_EQ(rows.Channels(), channels);
        for (int y = 0; y < recipe.height; ++y) {
            const std::uint8_t* row = rows.Next();
            ASSERT_NE(row, nullptr) << y;
            for (int x = 0; x < recipe.width; ++x) {
                std::uint8_t want[3] = {};
                Expected(recipe, x, y, want);
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(row[x * channels + c], want[c]) << x << "," << y << " " << c;
            }
        }
        EXPECT_EQ(rows.Next(), nullptr);
        // Data cut short ends the rows instead of showing what is not there.
        const std::string cut = file.bytes.substr(0, file.dataOffset + (file.bytes.size() - file.dataOffset) / 3);
        ImageRows short_(page, PageImageLayout(page),
                         MemoryRows({reinterpret_cast<const unsigned char*>(cut.data()), cut.size()}, file.dataOffset));
        int whole = 0;
        while (short_.Next() != nullptr)
            ++whole;
        EXPECT_LT(whole, recipe.height);
    }
}

// The proof's thumbnail is the run's own copy decoded and reduced: in colour where the page
// has it, the number and the hidden number enlarged where the run put them, from the source
// (stamped in memory) and from the numbered copy alike.
TEST_F(ShownColourTest, TheProofShowsAColourPageInItsColoursWithItsNumbersWhereTheRunDrawsThem)
{
    constexpr int W = 480, H = 680;
    for (const Format& f : kFormats) {
        if (f.mode == 1 && f.bits == 8)
            continue;
        SCOPED_TRACE(f.what);
        EpsRecipe recipe = TwoColourPage(f.mode, f.bits, f.encoding, f.byLine, W, H);
        recipe.dpi = 300; // the hidden number's 5 points a readable 21 pixels
        recipe.padChannels = f.pad;
        doc.m_numbering.m_hidden = true;
        const PageRecord& page = Assign(1, recipe);
        ASSERT_TRUE(DescribeRow(1, page, PageFormats::All).processable);
        ASSERT_EQ(NumberPage(doc, 1).result, PageResult::Numbered);
        const ShownImage written = DecodeShownFile(ReadFile(OutputPath(doc, 1)), page);
        ASSERT_EQ(written.width, W);
        ThumbRequest request;
        request.maxWidth = 120;
        request.maxHeight = 170;
        request.zoom = true;
        const int channels = f.mode == 1 ? 1 : 3;
        AreaReducer expected(0, 0, W, H, request.maxWidth, request.maxHeight, channels);
        for (int y = 0; y < H; ++y)
            expected.AddRow(y, written.At(0, y), static_cast<std::size_t>(channels));
        const Raster reduced = expected.Take();
        for (const bool after : {false, true}) {
            SCOPED_TRACE(after ? "from the copy" : "from the source");
            request.after = after;
            const PageThumb thumb = MakePageThumb(doc, 1, request);
            ASSERT_EQ(thumb.state, PageState::Numbered) << (thumb.notes.empty() ? "" : thumb.notes.front());
            ASSERT_EQ(thumb.picture.channels, channels);
            ASSERT_EQ(thumb.picture.width, reduced.width);
            EXPECT_TRUE(thumb.picture.pixels == reduced.pixels);
            if (channels == 3) {
                // High on the page: red on the left and blue on the right of an RGB page, cyan
                // and magenta of a CMYK one.
                const Raster& p = thumb.picture;
                const int r = p.width - 10;
                if (f.mode == 3) {
                    EXPECT_GT(p.At(10, 10, 0), p.At(10, 10, 2) + 60);
                    EXPECT_GT(p.At(r, 10, 2), p.At(r, 10, 0) + 60);
                } else {
                    EXPECT_GT(p.At(10, 10, 1), p.At(10, 10, 0) + 60);
                    EXPECT_GT(p.At(r, 10, 0), p.At(r, 10, 1) + 60);
                }
            }
            // Page 2's number stands at 80 % across and 85 % down; its enlargement holds dark
            // digits and, apart from it, the hidden number's at the spine.
            ASSERT_FALSE(thumb.zoom.Empty());
            EXPECT_EQ(thumb.zoom.channels, channels);
            int dark = 0;
            for (int y = 0; y < thumb.zoom.height; ++y)
                for (int x = 0; x < thumb.zoom.width; ++x)
                    dark += thumb.zoom.At(x, y, 0) < 64 ? 1 : 0;
            EXPECT_GT(dark, 20);
            const double x = static_cast<double>(AnchorFromPercent(W, 80.0f)) / W;
            const double y = static_cast<double>(AnchorFromPercent(H, 85.0f)) / H;
            EXPECT_LT(thumb.zoomBox[0], x);
            EXPECT_GT(thumb.zoomBox[0] + thumb.zoomBox[2], x);
            EXPECT_LT(thumb.zoomBox[1], y);
            EXPECT_GT(thumb.zoomBox[1] + thumb.zoomBox[3], y);
            EXPECT_LT(thumb.zoomBox[2], 0.5);
            ASSERT_FALSE(thumb.hiddenZoom.Empty());
            // Page 2 of a book bound on the right has its spine on the left.
            EXPECT_LT(thumb.hiddenZoomBox[0] + thumb.hiddenZoomBox[2], 0.2);
        }
        // The enlarged number is the written copy's pixels, as the thumbnail is.
        const PageThumb thumb = MakePageThumb(doc, 1, request);
        const int left = static_cast<int>(thumb.zoomBox[0] * W + 0.5),
                  top = static_cast<int>(thumb.zoomBox[1] * H + 0.5);
        const int width = static_cast<int>(thumb.zoomBox[2] * W + 0.5),
                  height = static_cast<int>(thumb.zoomBox[3] * H + 0.5);
        AreaReducer crop(left, top, width, height, request.zoomMax, request.zoomMax, channels);
        for (int y = 0; y < H; ++y)
            crop.AddRow(y, written.At(0, y), static_cast<std::size_t>(channels));
        EXPECT_TRUE(crop.Take().pixels == thumb.zoom.pixels);
    }
}

} // namespace
