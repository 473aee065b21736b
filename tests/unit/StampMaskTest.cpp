// SPDX-License-Identifier: MIT
// The number mask made by one rasterisation and a separable dilation, against the halo drawn
// literally: the text drawn (2r + 1)^2 times into a mask the size of the image. Both must give
// the same image bytes, wherever the number lands, in every font and size.
#include "framework/ScriptedHost.h"
#include "numbering/NumberMask.h"
#include "numbering/TextRasteriser.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Image = std::vector<std::uint8_t>;

// The halo as first described: an image-sized mask, the text drawn at level 128 once for every
// offset (dy the outer loop, dx the inner), then at level 255 at (x, y), each drawing writing
// only the pixels the text covers and clipped by the mask's edges only; then the region from
// (max(x - r, 0), max(y - r, 0)) to the bottom-right corner composited: 128 gives 255, 255
// gives 0.
Image LiteralStamp(Image image, int W, int H, const TextCoverage& text, long long x, long long y, long long r)
{
    // Level 0 marks a pixel that no drawing has touched; the last loop leaves the image alone
    // there.
    Image mask(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0);
    auto draw = [&](long long px, long long py, std::uint8_t level) {
        for (int j = 0; j < text.height; ++j)
            for (int i = 0; i < text.width; ++i) {
                const long long X = px + text.left + i, Y = py + text.top + j;
                if (X >= 0 && X < W && Y >= 0 && Y < H && text.At(i, j))
                    mask[static_cast<std::size_t>(Y * W + X)] = level;
            }
    };
    if (r > 0)
        for (long long dy = -r; dy <= r; ++dy)
            for (long long dx = -r; dx <= r; ++dx)
                draw(x + dx, y + dy, 128);
    // The digits go last because a drawing overwrites what is there: drawn before the halo, they
    // would be buried under level 128 wherever a shifted copy covers them.
    draw(x, y, 255);
    // Nothing caps left or top at W or H. For an anchor at (200, 200) in a 110 x 80 image the
    // loops below start past their ends and change nothing.
    const long long left = std::max(x - r, 0ll), top = std::max(y - r, 0ll);
    for (long long Y = top; Y < H; ++Y)
        for (long long X = left; X < W; ++X) {
            const std::size_t at = static_cast<std::size_t>(Y * W + X);
            if (mask[at] == 128)
                image[at] = 255;
            else if (mask[at] == 255)
                image[at] = 0;
        }
    return image;
}

// Builds the small mask for the same region that LiteralStamp composites, then lays it on the
// image. The mask is also copied to kept when a caller wants to check its size.
Image FastStamp(Image image, int W, int H, const TextCoverage& text, long long x, long long y, long long r,
                NumberMask* kept = nullptr)
{
    // The region start is held between 0 and W, so an anchor past the right edge gives an empty
    // region (x = 200, r = 4, W = 110: left = 110) and the casts to int below lose nothing.
    const long long left = std::clamp(x - r, 0ll, static_cast<long long>(W));
    const long long top = std::clamp(y - r, 0ll, static_cast<long long>(H));
    NumberMask mask;
    int error = 0;
    EXPECT_TRUE(BuildNumberMask(text, x, y, r, PixelRect{left, top, W, H}, mask, error));
    CompositeMask(mask, image.data(), W, H, static_cast<int>(left), static_cast<int>(top), W, H,
                  static_cast<std::size_t>(W));
    if (kept != nullptr)
        *kept = mask;
    return image;
}

Image Gradient(int W, int H)
{
    Image image(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    // Values run from 90 to 209, so no source pixel is 0 or 255. A stamped pixel therefore differs
    // from its source, and a test can count 0 and 255 as the stamp's work.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            image[static_cast<std::size_t>(y * W + x)] = static_cast<std::uint8_t>(90 + (3 * x + 5 * y) % 120);
    return image;
}

struct FontCase {
    const char* name;
    LogFont font;
};

LogFont Gothic()
{
    LogFont font;
    font.lfWeight = 400;
    font.lfCharSet = LogFont::kShiftJisCharSet;
    font.lfPitchAndFamily = 0x31;
    font.lfFaceName = "ＭＳ ゴシック";
    return font;
}

std::vector<FontCase> Fonts()
{
    std::vector<FontCase> fonts;
    fonts.push_back({"default Gothic", Gothic()});
    LogFont lined = Gothic();
    lined.lfUnderline = 1;
    lined.lfStrikeOut = 1;
    fonts.push_back({"underlined, struck out", lined});
    LogFont sans;
    sans.lfWeight = 700;
    sans.lfPitchAndFamily = 0x22; // FF_SWISS | VARIABLE_PITCH
    sans.lfFaceName = "DejaVu Sans";
    fonts.push_back({"bold sans", sans});
    LogFont slanted = Gothic();
    slanted.lfItalic = 1;
    // Escapement counts tenths of a degree, so 300 is 30 degrees and 900 a quarter turn.
    slanted.lfEscapement = 300;
    fonts.push_back({"italic, turned 30 degrees", slanted});
    LogFont upward = Gothic();
    upward.lfEscapement = 900;
    fonts.push_back({"turned 90 degrees", upward});
    return fonts;
}

TEST(StampMaskTest, DilationGivesTheBytesOfTheLiteralHaloEverywhere)
{
    constexpr int W = 110, H = 80;
    const Image source = Gradient(W, H);
    struct Anchor {
        const char* where;
        long long x, y;
    };
    const Anchor anchors[] = {
        {"inside", 40, 30},
        {"clipped at the left", -15, 30},
        {"clipped at the top", 40, -20},
        {"clipped at the right", 100, 30},
        {"clipped at the bottom", 40, 72},
        {"mostly outside", -60, -60},
        {"beyond the corner", 200, 200},
    };
    const char* texts[] = {"7", "36", "999"};
    int cases = 0, changed = 0;
    for (const FontCase& f : Fonts())
        for (int em : {12, 40}) {
            LogFont font = f.font;
            // A negative lfHeight asks for the em height; a positive one would ask for the cell
            // height.
            font.lfHeight = -em;
            int error = 0;
            const auto opened = TextFont::Open(font, error);
            ASSERT_TRUE(opened) << f.name << " error " << error;
            for (long long r : {0ll, 1ll, 4ll})
                for (const Anchor& a : anchors) {
                    // With 21 cases to a font size and 7 to a radius, this index equals (radius
                    // position + anchor position) % 3. Each anchor thus meets each of the three
                    // texts once per font size.
                    const char* text = texts[cases % 3];
                    TextCoverage coverage;
                    ASSERT_TRUE(opened->Render(text, coverage, error));
                    const Image literal = LiteralStamp(source, W, H, coverage, a.x, a.y, r);
                    NumberMask mask;
                    const Image fast = FastStamp(source, W, H, coverage, a.x, a.y, r, &mask);
                    ASSERT_EQ(fast, literal)
                        << f.name << ", em " << em << ", r " << r << ", \"" << text << "\" " << a.where;
                    // The mask never outgrows the text's box grown by the radius.
                    EXPECT_LE(mask.width, coverage.width + 2 * r);
                    EXPECT_LE(mask.height, coverage.height + 2 * r);
                    // Without this count the comparison could pass on stamps that draw nothing,
                    // since two unchanged images are equal too.
                    changed += literal != source ? 1 : 0;
                    ++cases;
                }
        }
    // Five fonts, two ems, three radii and seven anchors make 210 cases; a new row in a table
    // needs its factor changed here.
    EXPECT_EQ(cases, 5 * 2 * 3 * 7);
    EXPECT_GT(changed, cases / 2); // most cases draw something into the image
}

TEST(StampMaskTest, TheMaskStaysTheSizeOfTheTextHoweverLargeTheImage)
{
    LogFont font = Gothic();
    font.lfHeight = -58;
    int error = 0;
    const auto opened = TextFont::Open(font, error);
    ASSERT_TRUE(opened);
    TextCoverage coverage;
    ASSERT_TRUE(opened->Render("123", coverage, error));
    // An image-sized mask for the last side would need 4 x 10^18 bytes, so this size can be built
    // only when the mask follows the text. No image is allocated here.
    for (long long side : {1000ll, 100000ll, 2000000000ll}) {
        NumberMask mask;
        // The anchor at the middle leaves room on each side, so no clipping shortens the mask: its
        // width is the text's plus twice the radius of 5.
        ASSERT_TRUE(BuildNumberMask(coverage, side / 2, side / 2, 5, PixelRect{0, 0, side, side}, mask, error));
        EXPECT_EQ(mask.width, coverage.width + 10);
        EXPECT_EQ(mask.height, coverage.height + 10);
        EXPECT_EQ(mask.left, side / 2 + coverage.left - 5);
    }
}

TEST(StampMaskTest, AHaloWiderThanTheImageCoversItAll)
{
    constexpr int W = 40, H = 30;
    LogFont font = Gothic();
    font.lfHeight = -12;
    int error = 0;
    const auto opened = TextFont::Open(font, error);
    ASSERT_TRUE(opened);
    TextCoverage coverage;
    ASSERT_TRUE(opened->Render("5", coverage, error));
    const Image source = Gradient(W, H);
    // With r = 2^40 the start x - r clamps to 0, and the halo outgrows the 40 x 30 image on all
    // sides. BuildNumberMask has to cut it to the region, as a full halo would be about 2^41
    // pixels wide.
    const Image fast = FastStamp(source, W, H, coverage, 10, 10, 1ll << 40);
    // The region starts at the image's corner, so every pixel is halo or digit.
    EXPECT_EQ(std::count(fast.begin(), fast.end(), 255) + std::count(fast.begin(), fast.end(), 0), W * H);
}

// The whole stamp, on generated pages: the literal method of the core and the dilation write
// byte for byte the same copy.
TEST(StampMaskTest, BothMethodsStampTheSameFile)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(40);
    struct Case {
        int width, height, pad;
        float percentX, percentY, border;
        int pointSize;
        int row;
    };
    // The rows give one- and two-digit numbers (row 39 prints 40), and the percentages put the
    // number inside, across an edge and, at 150 percent of a width of 120, wholly past the right
    // edge.
    const Case cases[] = {
        {300, 200, 0, 50, 87, 9, 140, 0},  {300, 200, 1, 50, 87, 9, 140, 1},  {250, 180, 0, -5, 50, 20, 90, 2},
        {250, 180, 0, 98, 50, 20, 90, 34}, {250, 180, 2, 50, -3, 15, 200, 9}, {250, 180, 0, 50, 99, 15, 200, 10},
        {120, 90, 0, 0, 0, 0, 140, 39},    {120, 90, 0, 150, 130, 9, 140, 3},
    };
    for (const Case& c : cases) {
        EpsRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.padChannels = c.pad;
        recipe.dpi = 300;
        const EpsFile file = BuildEps(recipe);
        PageRecord& page = *doc.m_pages[static_cast<std::size_t>(c.row)];
        page.m_sourcePath = "/source.eps";
        page.m_widthPixels = c.width;
        page.m_heightPixels = c.height;
        page.m_dpi = 300;
        page.m_dataKeyword = recipe.keyword;
        // Encoding 1 and colour kind 1 are the description the stamp accepts; another encoding or
        // colour would be refused with a message and nothing drawn.
        page.m_encoding = 1;
        page.m_colorKind = 1;
        page.m_bitsPerChannel = 8;
        page.m_padChannels = c.pad;
        // A block size equal to the width puts pads in whole rows of their own after each grey
        // row.
        page.m_blockSize = c.width;
        doc.m_numbering.m_placementMode = 0;
        doc.m_numbering.m_centerX = c.percentX;
        doc.m_numbering.m_vertY = c.percentY;
        doc.m_numbering.m_borderPercent = c.border;
        doc.m_numbering.m_pointSize = c.pointSize;

        std::vector<unsigned char> literal(file.bytes.begin(), file.bytes.end());
        std::vector<unsigned char> fast = literal;
        EXPECT_TRUE(StampPage(RequestFor(doc, c.row, StampInMemory{literal}, "/copy.eps", MaskMethod::Literal))
                        .messages.empty());
        EXPECT_TRUE(
            StampPage(RequestFor(doc, c.row, StampInMemory{fast}, "/copy.eps", MaskMethod::Dilation)).messages.empty());
        EXPECT_TRUE(fast == literal) << c.width << "x" << c.height << " at " << c.percentX << "%, " << c.percentY
                                     << "%";
    }
}

} // namespace
