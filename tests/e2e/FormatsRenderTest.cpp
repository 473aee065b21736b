// SPDX-License-Identifier: MIT
// Pages beyond grey binary, numbered when the plan asks for all formats: real Photoshop pages
// (RGB binary with a DOS header and a TIFF preview, RGB in ASCII hex, a one-bit bitmap) and
// pages of Photoshop's grammar (CMYK either way round, bitmaps at 1200 dpi, hex data). Ghostscript
// renders the source and the numbered copy: the copy shows black digits on a white halo at the
// anchor and renders everywhere else as the source does; the file keeps its length and changes
// only inside its image data. Without the option the copy is the source, byte for byte.
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "numbering/TextRasteriser.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/RealEps.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An RGB rendering, three bytes a pixel.
struct Picture {
    int width = 0, height = 0;
    std::string pixels;
    std::string At(int x, int y) const
    {
        return pixels.substr((static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3, 3);
    }
};

// A binary PPM as Ghostscript writes it: "P6", comments, "W H", "255", the bytes.
Picture ReadPpm(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    std::size_t at = 0;
    std::vector<int> numbers;
    auto line = [&] {
        const std::size_t end = bytes.find('\n', at);
        std::string text = bytes.substr(at, end - at);
        at = end + 1;
        return text;
    };
    if (line() != "P6")
        return {};
    while (numbers.size() < 3) {
        const std::string text = line();
        if (text.empty() || text[0] == '#')
            continue;
        std::size_t p = 0;
        while (p < text.size()) {
            std::size_t used = 0;
            numbers.push_back(std::stoi(text.substr(p), &used));
            p += used;
            while (p < text.size() && text[p] == ' ')
                ++p;
        }
    }
    return {numbers[0], numbers[1], bytes.substr(at)};
}

struct Page {
    std::string what;
    std::string bytes;
    int dpi;
    int pointSize; // tenths of a point
    float vertY;
    bool bitmap;
};

EpsRecipe Built(int mode, int bits, int pad, int block, int encoding, bool inverted, bool decode)
{
    EpsRecipe recipe;
    recipe.width = 250;
    recipe.height = 300;
    recipe.dpi = 300;
    recipe.mode = mode;
    recipe.bitsPerChannel = bits;
    recipe.padChannels = pad;
    recipe.blockSize = block;
    recipe.encoding = encoding;
    recipe.invertedDecode = inverted;
    recipe.decode = decode;
    return recipe;
}

std::vector<Page> Pages()
{
    std::vector<Page> pages{
        {"real RGB binary, DOS header and TIFF preview, a pad row after each row",
         ReadFile(RealEps("pillow_binary_preview_map.eps")), 72, 140, 87, false},
        {"real RGB in ASCII hex, CR lines", ReadFile(RealEps("exiv2_photoshop-cs5-ascii.eps")), 240, 80, 87, false},
        {"real one-bit bitmap, its data decoded once to binary", ReadFile(RealEps("pillow_1_binary.eps")), 100, 100, 50,
         true},
    };
    struct Made {
        const char* what;
        EpsRecipe recipe;
        bool bitmap;
    };
    EpsRecipe fine = Built(1, 1, 0, -1, 1, false, true);
    fine.width = 1000;
    fine.height = 1300;
    fine.dpi = 1200;
    const Made made[] = {
        {"CMYK line-interleaved with a pad row, 255 no ink (Decode 1 0)", Built(4, 8, 1, -1, 1, true, true), false},
        {"CMYK pixel-interleaved in ASCII hex, 255 full ink (Decode 0 1)", Built(4, 8, 0, 1, 2, false, true), false},
        {"CMYK drawn by 4 colorimage without a Decode", Built(4, 8, 0, 1, 1, false, false), false},
        {"RGB pixel-interleaved", Built(3, 8, 0, 1, 1, false, true), false},
        {"RGB line-interleaved in ASCII hex with a pad row", Built(3, 8, 1, -1, 2, false, true), false},
        {"bitmap at 1200 dpi", fine, true},
        {"bitmap in ASCII hex", Built(1, 1, 0, -1, 2, false, true), true},
        {"grey in lower-case ASCII hex", Built(1, 8, 0, -1, 2, false, true), false},
    };
    for (const Made& m : made)
        pages.push_back({m.what, BuildEps(m.recipe).bytes, m.recipe.dpi, 140, 87, m.bitmap});
    return pages;
}

// The image data: from the line after the last keyword to the last "%%EndBinary".
std::pair<std::size_t, std::size_t> ImageBytes(const std::string& bytes)
{
    const std::size_t keyword = bytes.rfind("beginimage");
    std::size_t start = keyword + std::strlen("beginimage");
    start += bytes.compare(start, 2, "\r\n") == 0 ? 2 : 1;
    return {start, bytes.rfind("%%EndBinary")};
}

class FormatsRenderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string gs = ProgramOnPath("gs");

    void SetUp() override
    {
        // A missing Ghostscript is an install fault, never a reason to check less.
        ASSERT_FALSE(gs.empty()) << "Ghostscript (gs) is not installed (package ghostscript; scripts/install-deps "
                                    "installs it)";
    }

    // Without colour management, so that 100 % K is black and no ink is white, as on a press proof.
    Picture Render(const std::string& eps, int dpi)
    {
        const std::string ppm = eps + ".ppm";
        const ProgramOutcome outcome =
            RunProgram(gs,
                       {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-dUseFastColor", "-sDEVICE=ppmraw",
                        "-r" + std::to_string(dpi), "-sOutputFile=" + ppm, eps},
                       dir.Path());
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return ReadPpm(ppm);
    }
};

TEST_F(FormatsRenderTest, EachFormatShowsBlackDigitsOnAWhiteHaloAndChangesOnlyItsImageData)
{
    const std::string black(3, '\0'), white(3, '\xFF');
    for (const Page& page : Pages()) {
        SCOPED_TRACE(page.what);
        const std::string source = dir.File("source.eps");
        const std::string copy = dir.File("copy.eps");
        WriteFile(source, page.bytes);
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.AssignPaths(0, {source});
        ASSERT_EQ(doc.m_pages[0]->m_sourcePath, source);
        doc.m_numbering.m_pointSize = page.pointSize;
        doc.m_numbering.m_vertY = page.vertY;

        // Without the option: refused in the list, copied as it is.
        EXPECT_FALSE(RefreshRows(doc)[0].processable);
        WriteFile(copy, page.bytes);
        EXPECT_FALSE(StampPage(RequestFor(doc, 0, StampAtPath{}, copy)).messages.empty());
        EXPECT_EQ(ReadFile(copy), page.bytes);

        doc.m_numbering.m_formats = PageFormats::All;
        const PageRow row = RefreshRows(doc)[0];
        ASSERT_TRUE(row.processable) << RejectionReason(row);
        WriteFile(copy, page.bytes);
        const auto messages = StampPage(RequestFor(doc, 0, StampAtPath{}, copy)).messages;
        ASSERT_TRUE(messages.empty()) << messages.front();
        const std::string stamped = ReadFile(copy);
        ASSERT_EQ(stamped.size(), page.bytes.size());
        const auto [dataStart, dataEnd] = ImageBytes(page.bytes);
        std::size_t first = std::string::npos, last = 0;
        for (std::size_t i = 0; i < stamped.size(); ++i)
            if (stamped[i] != page.bytes[i]) {
                first = std::min(first, i);
                last = i;
            }
        ASSERT_NE(first, std::string::npos);
        EXPECT_GE(first, dataStart);
        EXPECT_LT(last, dataEnd);

        const PageRecord& record = *doc.m_pages[0];
        const Picture before = Render(source, page.dpi);
        const Picture after = Render(copy, page.dpi);
        ASSERT_EQ(before.width, record.m_widthPixels);
        ASSERT_EQ(before.height, record.m_heightPixels);
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);
        LogFont font = doc.m_numbering.m_numberFont;
        font.lfHeight = NumberFontHeight(doc.m_numbering.m_pointSize, record.m_dpi);
        int error = 0;
        const auto opened = TextFont::Open(font, error);
        ASSERT_TRUE(opened);
        TextCoverage text;
        ASSERT_TRUE(opened->Render(StampedText(record, doc.m_numbering, 0).value(), text, error));
        const long long x = AnchorFromPercent(record.m_widthPixels, PlacementPercent(doc.m_numbering, 0));
        const long long y = AnchorFromPercent(record.m_heightPixels, doc.m_numbering.m_vertY);
        const long long r = HaloRadius(doc.m_numbering.m_borderPercent, opened->LineHeight());
        auto covered = [&](long long px, long long py) {
            const long long i = px - x - text.left, j = py - y - text.top;
            return i >= 0 && j >= 0 && i < text.width && j < text.height &&
                   text.At(static_cast<int>(i), static_cast<int>(j));
        };
        auto inHalo = [&](long long px, long long py) {
            for (long long dy = -r; dy <= r; ++dy)
                for (long long dx = -r; dx <= r; ++dx)
                    if (covered(px + dx, py + dy))
                        return true;
            return false;
        };
        // The rendering is the source's but for the digits, black, and the halo around them, white.
        int digits = 0, wrong = 0;
        for (int py = 0; py < after.height; ++py)
            for (int px = 0; px < after.width; ++px) {
                const std::string v = after.At(px, py);
                const bool digit = covered(px, py);
                digits += digit ? 1 : 0;
                const std::string expected = digit ? black : inHalo(px, py) ? white : before.At(px, py);
                if (v != expected && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << px << "," << py << (digit ? " (digit)" : "");
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(digits, 8);
    }
}

} // namespace
