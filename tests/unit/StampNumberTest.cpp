// SPDX-License-Identifier: MIT
// The page-number stamp: its arithmetic, where it writes into a copy, what it leaves alone, and
// every message it gives.
#include "framework/ExclusiveFile.h"
#include "framework/ScriptedHost.h"
#include "framework/ShownText.h"
#include "numbering/NumberMask.h"
#include "numbering/TextRasteriser.h"
#include "numbering/stamp/Stamp.h"
#include "numbering/stamp/StampMessages.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/RealEps.h"
#include "support/StampAndTell.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Fields a test leaves out keep these defaults, so Placement{.border = 0} is a centred 14-point
// number without a halo. Positions and border are percentages; pointSize is in tenths of a point.
struct Placement {
    std::int32_t mode = 0;
    float left = 15, centre = 50, right = 85, vertical = 50, border = 9;
    std::int32_t pointSize = 140;
};

// A plan whose pages are described as the analysis would describe generated files.
class StampTest : public ::testing::Test {
protected:
    TempDir dir;
    // The host stands before the document because doc{host} is initialised from it, and members
    // are built in the order they are declared.
    ScriptedHost host;
    CFoliotagDoc doc{host};

    // Rows are zero-based, so 999 pages give rows 0 to 998 and let a test stamp page 100 from row
    // 99.
    void SetUp() override { doc.SetUpPages(999); }

    // The settings belong to the document, not to a page: they stay in force for each later stamp
    // in the test until the next call. The number font is not reset here.
    void Place(const Placement& p)
    {
        doc.m_numbering.m_placementMode = p.mode;
        doc.m_numbering.m_leftX = p.left;
        doc.m_numbering.m_centerX = p.centre;
        doc.m_numbering.m_rightX = p.right;
        doc.m_numbering.m_vertY = p.vertical;
        doc.m_numbering.m_borderPercent = p.border;
        doc.m_numbering.m_pointSize = p.pointSize;
    }

    // Fills the record by hand, without reading a file, so a test can describe a page that does
    // not fit its bytes. The reference returned lets a caller override one field afterwards; a
    // further call overwrites the fields again.
    PageRecord& Describe(int row, const EpsRecipe& recipe, const std::string& source = "/pages/source.eps")
    {
        PageRecord& page = *doc.m_pages[static_cast<std::size_t>(row)];
        page.m_sourcePath = source;
        page.m_widthPixels = recipe.width;
        page.m_heightPixels = recipe.height;
        page.m_dpi = recipe.dpi;
        page.m_bitsPerChannel = recipe.bitsPerChannel;
        page.m_imageMode = recipe.mode;
        page.m_dataKeyword = recipe.keyword;
        page.m_encoding = recipe.encoding;
        // Kind 1, from mode 1, is the one that gets stamped. Mode 3 becomes 2 and mode 4 becomes
        // 3, any other mode 0, and the tests expect those kinds to be refused.
        page.m_colorKind = recipe.mode == 1 ? 1 : recipe.mode == 3 ? 2 : recipe.mode == 4 ? 3 : 0;
        page.m_padChannels = recipe.padChannels;
        // A negative block size in the recipe means none was chosen, and the width stands in for
        // it. A test that wants -1 in the record has to write it after this call.
        page.m_blockSize = recipe.blockSize < 0 ? recipe.width : recipe.blockSize;
        page.m_processable = 1;
        return page;
    }

    // The page's bytes stamped in memory, and the messages.
    std::vector<std::string> Stamp(int row, Bytes& bytes, const std::string& copy = "/out/P001.eps")
    {
        return StampPage(RequestFor(doc, row, StampInMemory{bytes}, copy)).messages;
    }
};

// Offsets at which two byte strings differ.
std::vector<std::size_t> Changes(const Bytes& before, const Bytes& after)
{
    // The offsets come out in ascending order, so the first entry is the lowest change. The loop
    // indexes after up to the length of before, so after must not be shorter.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            at.push_back(i);
    return at;
}

// Bounds are inclusive and begin inverted, with the minima at the largest value and the maxima at
// -1, so the first Add sets all four. A box nothing was added to keeps x1 = -1.
struct Box {
    long long x0 = std::numeric_limits<long long>::max(), y0 = x0, x1 = -1, y1 = -1;
    void Add(long long x, long long y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// ---- the arithmetic ----

TEST(StampArithmetic, TheNumberTextIsThePageNumberInDecimal)
{
    const PageRecord page;
    const NumberingSettings settings;
    EXPECT_EQ(StampedText(page, settings, 0), "1");
    EXPECT_EQ(StampedText(page, settings, 35), "36");
    EXPECT_EQ(StampedText(page, settings, 998), "999");
}

TEST(StampArithmetic, TheFontHeightIsThePointSizeAtThePagesResolutionRoundedHalfAway)
{
    // The size is in tenths of a point and a point is 1/72 inch, so the em is size x dpi / 720:
    // 140 x 350 / 720 = 68.06, which rounds to 68. The minus sign asks the font for an em height.
    EXPECT_EQ(NumberFontHeight(140, 350), -68);
    EXPECT_EQ(NumberFontHeight(120, 350), -58);
    EXPECT_EQ(NumberFontHeight(90, 350), -44);  // 43.75
    EXPECT_EQ(NumberFontHeight(140, 300), -58); // 58.33
    EXPECT_EQ(NumberFontHeight(0, 300), 0);
}

TEST(StampArithmetic, ThePlacementModeAndParityChooseThePercentage)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.m_numbering.m_leftX = 10;
    doc.m_numbering.m_centerX = 50;
    doc.m_numbering.m_rightX = 90;
    struct Case {
        int mode;
        float even, odd; // page indexes 0 and 1: page numbers 1 and 2
    };
    // A positive mode gives an even index the left percentage and an odd one the right; a negative
    // mode swaps them, and 0 takes the centre for both. Modes 5 and -3 show that just the sign
    // counts.
    for (const Case c : {Case{1, 10, 90}, Case{-1, 90, 10}, Case{0, 50, 50}, Case{5, 10, 90}, Case{-3, 90, 10}}) {
        doc.m_numbering.m_placementMode = c.mode;
        EXPECT_EQ(PlacementPercent(doc.m_numbering, 0), c.even) << c.mode;
        EXPECT_EQ(PlacementPercent(doc.m_numbering, 1), c.odd) << c.mode;
        EXPECT_EQ(PlacementPercent(doc.m_numbering, 998), c.even) << c.mode;
    }
}

TEST(StampArithmetic, TheAnchorUsesWholeHundredthsOfTheSideInDoublePrecision)
{
    struct Case {
        int size;
        float percent;
        long long anchor;
    };
    // The side is divided by 100 in whole numbers first: 2480 gives 24, and 24 x 15 = 360, while
    // 99 gives 0 whatever the percentage. A half is added before truncation toward zero, hence 30
    // x -5 + 0.5 = -149.5 ends at -149.
    for (const Case c : {Case{2480, 15.0f, 360}, Case{250, 50, 100}, Case{1999, 100, 1900}, Case{99, 50, 0},
                         Case{3000, -5, -149}, Case{3508, 87, 3045}, Case{0, 50, 0}}) {
        EXPECT_EQ(AnchorFromPercent(c.size, c.percent), c.anchor) << c.size << " " << c.percent;
    }
    // Far beyond any image, never an overflow.
    EXPECT_GT(AnchorFromPercent(3000, 1e30f), 1ll << 39);
    EXPECT_LT(AnchorFromPercent(3000, -1e30f), -(1ll << 39));
    // A NaN lands far to the left like a huge negative percentage, so later arithmetic meets an
    // ordinary integer.
    EXPECT_LT(AnchorFromPercent(3000, std::numeric_limits<float>::quiet_NaN()), -(1ll << 39));
}

TEST(StampArithmetic, TheHaloRadiusUsesTheSinglePrecisionHundredth)
{
    struct Case {
        float border;
        int lineHeight;
        long long radius;
    };
    // The line height times border / 100 gets a half added and is truncated: 63 x 0.09 = 5.67
    // gives 6. For 45 x 10 the exact 4.5 would give 5, but the single-precision hundredth lies
    // just under 0.01, so the sum stays below 5 and gives 4. A border above 0 yields at least 1;
    // zero, negative and NaN borders yield 0.
    for (const Case c : {Case{10, 50, 5}, Case{10, 45, 4}, Case{1, 20, 1}, Case{9, 63, 6}, Case{0, 50, 0},
                         Case{-5, 50, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 50, 0}, Case{0.001f, 0, 1}}) {
        EXPECT_EQ(HaloRadius(c.border, c.lineHeight), c.radius) << c.border << " " << c.lineHeight;
    }
    EXPECT_GT(HaloRadius(std::numeric_limits<float>::infinity(), 50), 1ll << 39);
}

TEST(StampArithmetic, TheDataStartSkipsTheLineEndAfterTheKeywordAsAnInterpreterReadsIt)
{
    struct Case {
        const char* bytes;
        std::uint64_t start;
    };
    // "kw" at offset 1 in each.
    for (const Case c : {Case{"xkw\r\nDATA", 5}, Case{"xkw\rDATA", 4}, Case{"xkw\nDATA", 4}, Case{"xkw\n\nDATA", 4},
                         Case{"xkw\r\r\nDATA", 4}, Case{"xkw DATA", 4}, Case{"xkw\r", 4}, Case{"xkw", 4}}) {
        const std::string s = c.bytes;
        const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
        // Offset 1 plus the length 2 is 3, and one byte is skipped, or two when they are CR LF. In
        // "xkw\r\r\n" just the first CR goes. For "xkw" the result 4 is past the 3 bytes, so a
        // caller must compare the start with the length before reading.
        EXPECT_EQ(DataStart(bytes, 1, 2), c.start) << testing::PrintToString(s);
    }
}

TEST(StampArithmetic, CompositingWritesWhiteUnderTheHaloBlackUnderTheDigitsAndNothingElse)
{
    // A 4 x 2 image with a pad row after each row (stride 8); the mask covers columns 0-3 of
    // both rows.
    NumberMask mask;
    mask.width = 4;
    mask.height = 2;
    // Levels 0 and 77 stand for pixels to leave alone: only 128 and 255 have an effect. The second
    // row turns 10, 20, 30, 40 into 255, 0, 30, 255.
    mask.levels = {128, 255, 0, 77, 128, 255, 0, 128};
    Bytes image = {0, 200, 50, 50, 0xAA, 0xAA, 0xAA, 0xAA, 10, 20, 30, 40, 0xAA, 0xAA, 0xAA, 0xAA};
    Bytes expected = {255, 0, 50, 50, 0xAA, 0xAA, 0xAA, 0xAA, 255, 0, 30, 255, 0xAA, 0xAA, 0xAA, 0xAA};
    Bytes whole = image;
    CompositeMask(mask, whole.data(), 4, 2, 0, 0, 4, 2, 8);
    EXPECT_EQ(whole, expected);

    // Only the region is visited.
    Bytes part = image;
    // The region starts at column 1, row 1, so the 128 over the value 10 is skipped and the whole
    // first row stays. The right and bottom edges are exclusive.
    CompositeMask(mask, part.data(), 4, 2, 1, 1, 4, 2, 8);
    EXPECT_EQ(part, (Bytes{0, 200, 50, 50, 0xAA, 0xAA, 0xAA, 0xAA, 10, 0, 30, 255, 0xAA, 0xAA, 0xAA, 0xAA}));

    // An empty region changes nothing.
    for (auto [l, t, r, b] : {std::array{2, 0, 2, 2}, std::array{0, 1, 4, 1}, std::array{3, 0, 1, 2}}) {
        Bytes untouched = image;
        CompositeMask(mask, untouched.data(), 4, 2, l, t, r, b, 8);
        EXPECT_EQ(untouched, image);
    }
}

// ---- the stamp on a page ----

TEST_F(StampTest, TheNumberIsDrawnDarkOnAWhiteHaloAtTheAnchorAndNothingElseChanges)
{
    EpsRecipe recipe;
    recipe.width = 400;
    recipe.height = 300;
    recipe.dpi = 300;
    Describe(4, recipe);
    Place({.mode = 1, .left = 20, .centre = 50, .right = 80, .vertical = 40, .border = 10, .pointSize = 140});
    const EpsFile file = BuildEps(recipe);
    const Bytes before = ToBytes(file.bytes);
    Bytes after = before;
    EXPECT_TRUE(Stamp(4, after).empty());

    // Page number 5 (index 4, even): the left percentage, so x = 4 * 20 and y = 3 * 40. The em
    // is 58 pixels; IPA Gothic's line is then 62 high, so the radius is trunc(6.2 + 0.5).
    LogFont font = doc.m_numbering.m_numberFont;
    font.lfHeight = -58;
    int error = 0;
    // The halo check below uses a radius of 6, which follows from this line height; with another
    // font installed the test stops here instead of failing on the box edges.
    ASSERT_EQ(TextFont::Open(font, error)->LineHeight(), 62);
    const long long x = 80, y = 120, r = 6, h = 62;
    Box digits, halo;
    for (std::size_t at : Changes(before, after)) {
        // The row stride turns an offset back into a pixel. A change in the header would come
        // before dataOffset, and one behind the image would give a row of 300 or more.
        ASSERT_GE(at, file.dataOffset);
        const long long X = static_cast<long long>((at - file.dataOffset) % file.rowStride);
        const long long Y = static_cast<long long>((at - file.dataOffset) / file.rowStride);
        ASSERT_LT(Y, recipe.height);
        ASSERT_TRUE(after[at] == 0 || after[at] == 255);
        (after[at] == 0 ? digits : halo).Add(X, Y);
    }
    // The digit lies inside its line box, the halo around it by exactly the radius.
    EXPECT_GE(digits.x0, x);
    EXPECT_GE(digits.y0, y);
    EXPECT_LE(digits.y1, y + h);
    EXPECT_EQ(halo.x0, digits.x0 - r);
    EXPECT_EQ(halo.y0, digits.y0 - r);
    EXPECT_EQ(halo.x1, digits.x1 + r);
    EXPECT_EQ(halo.y1, digits.y1 + r);
}

TEST_F(StampTest, ARotatedNumberIsWrittenWholeWithItsHalo)
{
    // Rotated text turns about the anchor and reaches above or left of it. Every pixel of the
    // rotated digits must become 0 and every pixel of the halo around them 255.
    EpsRecipe recipe;
    recipe.width = 400;
    recipe.height = 300;
    recipe.dpi = 300;
    Describe(11, recipe); // "12"
    Place({.mode = 0, .centre = 50, .vertical = 50, .border = 10, .pointSize = 140});
    const EpsFile file = BuildEps(recipe);
    // The angles are tenths of a degree: 900 is a quarter turn, 1800 upside down, 450 a diagonal.
    // -900 and 2700 are the same direction written two ways.
    for (int escapement : {900, 1800, 2700, 450, -900, 3150}) {
        doc.m_numbering.m_numberFont.lfEscapement = escapement;
        const Bytes before = ToBytes(file.bytes);
        Bytes after = before;
        ASSERT_TRUE(Stamp(11, after).empty()) << escapement;

        LogFont font = doc.m_numbering.m_numberFont;
        // The text is rendered a second time here with the height the stamp derives, so the
        // expected pixels come from the coverage itself and not from the stamped bytes.
        font.lfHeight = NumberFontHeight(doc.m_numbering.m_pointSize, recipe.dpi);
        int error = 0;
        const auto opened = TextFont::Open(font, error);
        ASSERT_TRUE(opened);
        TextCoverage text;
        ASSERT_TRUE(opened->Render("12", text, error));
        const long long x = 200, y = 150, r = HaloRadius(doc.m_numbering.m_borderPercent, opened->LineHeight());
        // Coverage is held relative to the anchor, with left and top negative where the text
        // reaches left of it or above. The range check must come before At, because many image
        // pixels lie outside the text's box.
        auto covered = [&](long long X, long long Y) {
            const long long i = X - x - text.left, j = Y - y - text.top;
            return i >= 0 && j >= 0 && i < text.width && j < text.height &&
                   text.At(static_cast<int>(i), static_cast<int>(j));
        };
        int digits = 0, halo = 0;
        for (long long Y = 0; Y < recipe.height; ++Y)
            for (long long X = 0; X < recipe.width; ++X) {
                // A pixel is under the halo if a covered pixel lies within r of it in both
                // directions, which is the same as growing the text by a square. The loops stop at
                // the first hit.
                bool near = false;
                for (long long dy = -r; dy <= r && !near; ++dy)
                    for (long long dx = -r; dx <= r && !near; ++dx)
                        near = covered(X + dx, Y + dy);
                const unsigned char got = after[file.dataOffset + static_cast<std::size_t>(Y * recipe.width + X)];
                const unsigned char was = before[file.dataOffset + static_cast<std::size_t>(Y * recipe.width + X)];
                // The digit test comes first because a digit pixel is near itself as well and
                // would otherwise be expected white.
                const int want = covered(X, Y) ? 0 : near ? 255 : was;
                ASSERT_EQ(got, want) << escapement << " at " << X << ", " << Y;
                digits += covered(X, Y) ? 1 : 0;
                halo += !covered(X, Y) && near ? 1 : 0;
            }
        // These counts keep the test from passing on a number that was rendered blank or wholly
        // outside the image.
        EXPECT_GT(digits, 100) << escapement;
        EXPECT_GT(halo, digits) << escapement;
    }
}

TEST(StampArithmetic, TheRegionStartsAtTheAnchorUnlessRotatedTextReachesFurther)
{
    TextCoverage text;
    // At the anchor (100, 80) this box starts at x = 60 and y = 50, left of and above the anchor,
    // as turned text does.
    text.left = -40;
    text.top = -30;
    text.width = 50;
    text.height = 60;
    text.covered.assign(50 * 60, 1);
    struct Case {
        int escapement;
        long long left, top;
    };
    // Anchor (100, 80), radius 5, in an image of 400 x 300.
    for (const Case c : {Case{0, 95, 75}, Case{3600, 95, 75}, Case{-7200, 95, 75}, Case{900, 55, 45},
                         Case{1800, 55, 45}, Case{-900, 55, 45}}) {
        // A turn of 0, 3600 or -7200 leaves the text upright, and the region starts at anchor less
        // radius: 95, 75. For the other angles the text's offset is included: 100 - 40 - 5 = 55
        // and 80 - 30 - 5 = 45. Right and bottom remain the image's edges.
        const PixelRect region = NumberRegion(100, 80, 5, text, c.escapement, 400, 300);
        EXPECT_EQ(region.left, c.left) << c.escapement;
        EXPECT_EQ(region.top, c.top) << c.escapement;
        EXPECT_EQ(region.right, 400) << c.escapement;
        EXPECT_EQ(region.bottom, 300) << c.escapement;
    }
    // Cut to the image.
    const PixelRect cut = NumberRegion(10, 10, 5, text, 900, 400, 300);
    EXPECT_EQ(cut.left, 0);
    EXPECT_EQ(cut.top, 0);
}

TEST_F(StampTest, WithoutABorderOnlyTheDigitsAreWritten)
{
    EpsRecipe recipe;
    recipe.width = 300;
    recipe.height = 200;
    Describe(0, recipe);
    Place({.border = 0});
    const Bytes before = ToBytes(BuildEps(recipe).bytes);
    Bytes after = before;
    EXPECT_TRUE(Stamp(0, after).empty());
    const auto changed = Changes(before, after);
    EXPECT_FALSE(changed.empty());
    for (std::size_t at : changed)
        EXPECT_EQ(after[at], 0);
}

TEST_F(StampTest, DigitsReachingTheBottomRowStopAtTheEndOfTheImageData)
{
    EpsRecipe recipe;
    recipe.width = 300;
    recipe.height = 100;
    Describe(0, recipe);
    // Here y = 1 x 95 leaves five rows for a 24-point number, so its lower part has to be cut.
    Place({.vertical = 95, .border = 20, .pointSize = 240});
    const EpsFile file = BuildEps(recipe);
    const Bytes before = ToBytes(file.bytes);
    Bytes after = before;
    EXPECT_TRUE(Stamp(0, after).empty());
    const std::size_t end = file.dataOffset + file.rowStride * static_cast<std::size_t>(recipe.height);
    bool lastRow = false;
    for (std::size_t at : Changes(before, after)) {
        EXPECT_LT(at, end);
        // Also asks for a change in the last row, since a cut made too early would satisfy the
        // bound above as well.
        lastRow |= at >= end - file.rowStride;
    }
    EXPECT_TRUE(lastRow);
}

TEST_F(StampTest, ANumberClippedAtTheLeftStartsTheRegionAtColumnZero)
{
    EpsRecipe recipe;
    recipe.width = 3000;
    recipe.height = 60;
    Describe(0, recipe);
    Place({.centre = -5, .vertical = 0, .border = 0, .pointSize = 140}); // x = -149
    const EpsFile file = BuildEps(recipe);
    const Bytes before = ToBytes(file.bytes);
    Bytes after = before;
    EXPECT_TRUE(Stamp(0, after).empty()); // "1" at -149 lies wholly outside: nothing to draw
    EXPECT_EQ(after, before);

    // Three digits are wide enough for a part to reach into the image from x = -29, and the border
    // of 50 percent widens it. The vector after still equals before from the first half, so it can
    // be used again.
    Describe(99, recipe);
    Place({.centre = -1, .vertical = 0, .border = 50, .pointSize = 140}); // "100" at x = -29
    EXPECT_TRUE(Stamp(99, after).empty());
    Box changed;
    for (std::size_t at : Changes(before, after))
        changed.Add(static_cast<long long>((at - file.dataOffset) % file.rowStride), 0);
    EXPECT_EQ(changed.x0, 0);
}

TEST_F(StampTest, AnAnchorBeyondTheImageChangesNoByte)
{
    EpsRecipe recipe;
    recipe.width = 200;
    recipe.height = 150;
    Describe(0, recipe);
    const Bytes before = ToBytes(BuildEps(recipe).bytes);
    // With sides of 200 and 150 the multipliers are 2 and 1: 110 percent gives x = 220 and 160
    // percent y = 160, both beyond the edge. The huge and NaN percentages land far right and far
    // left.
    for (Placement p : {Placement{.centre = 110}, Placement{.vertical = 160}, Placement{.centre = 1e30f},
                        Placement{.centre = std::numeric_limits<float>::quiet_NaN()}}) {
        Place(p);
        Bytes after = before;
        EXPECT_TRUE(Stamp(0, after).empty());
        EXPECT_EQ(after, before);
    }
}

TEST_F(StampTest, OnlyTheLastOccurrenceOfTheKeywordCounts)
{
    // The keyword stands in %ImageData:, in the prolog's definition and before the data, and
    // here once more in a comment in front.
    EpsRecipe recipe;
    recipe.width = 200;
    recipe.height = 150;
    recipe.extraHeader = "%%Keywords: beginimage beginimage\r\n";
    Describe(0, recipe);
    Place({.vertical = 10});
    const EpsFile file = BuildEps(recipe);
    const Bytes before = ToBytes(file.bytes);
    Bytes after = before;
    EXPECT_TRUE(Stamp(0, after).empty());
    const auto changed = Changes(before, after);
    ASSERT_FALSE(changed.empty());
    EXPECT_GE(changed.front(), file.dataOffset);
}

TEST_F(StampTest, AKeywordThatIsEmptyOrAbsentLeavesTheCopyAsItIsWithoutAMessage)
{
    EpsRecipe recipe;
    const Bytes before = ToBytes(BuildEps(recipe).bytes);
    // "beginimageX" begins like the keyword in the file, so a match on a part of it must not
    // count.
    for (const char* keyword : {"", "startdata", "beginimageX"}) {
        Describe(0, recipe).m_dataKeyword = keyword;
        Bytes after = before;
        EXPECT_TRUE(Stamp(0, after).empty()) << keyword;
        EXPECT_EQ(after, before) << keyword;
    }
}

TEST_F(StampTest, ACrLfFileIsStampedFromTheByteAfterTheLf)
{
    // The same pixels behind each line end: the stamped images must be identical.
    std::vector<Bytes> images;
    for (const char* newline : {"\r\n", "\r", "\n"}) {
        EpsRecipe recipe;
        recipe.width = 200;
        recipe.height = 120;
        recipe.dataNewline = newline;
        Describe(0, recipe);
        Place({.vertical = 30});
        const EpsFile file = BuildEps(recipe);
        Bytes bytes = ToBytes(file.bytes);
        EXPECT_TRUE(Stamp(0, bytes).empty());
        EXPECT_EQ(bytes[file.dataOffset - 1], newline[std::strlen(newline) - 1]);
        images.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(file.dataOffset),
                            bytes.begin() + static_cast<std::ptrdiff_t>(file.dataOffset + 200 * 120));
    }
    // Taking the wrong start for one line end would shift that number by a pixel against the other
    // two.
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[0], images[2]);
}

TEST_F(StampTest, InRealPhotoshopFilesTheDataStartsRightAfterTheLoneCr)
{
    // Photoshop CS5 puts a lone CR after the keyword, in CR LF and in CR files alike. From the
    // byte after it, (3 colours + 1 pad) x W x H bytes of image reach exactly to the line end
    // before %%EndBinary. Being RGB, the pages are refused and stay as they are.
    for (const char* name : {"pillow_binary_preview_map.eps", "exiv2_photoshop-cs5-binary.eps"}) {
        const std::string path = RealEps(name);
        doc.m_pages[0]->m_sourcePath = path;
        doc.AnalysePage(0);
        const PageRecord& page = *doc.m_pages[0];
        ASSERT_EQ(page.m_colorKind, ColorRgb) << name;
        ASSERT_EQ(page.m_padChannels, 1) << name;
        const Bytes before = ToBytes(ReadFile(path));
        const std::string text(before.begin(), before.end());
        const std::size_t keyword = text.rfind(page.m_dataKeyword);
        ASSERT_NE(keyword, std::string::npos);
        const std::uint64_t start = DataStart(before, keyword, page.m_dataKeyword.size());
        EXPECT_EQ(start, keyword + page.m_dataKeyword.size() + 1) << name;
        // Four bytes go to a pixel, for three colours and one pad. The factors are widened before
        // multiplying, so the product is not formed in int.
        const std::size_t end = static_cast<std::size_t>(start) + 4u * static_cast<std::size_t>(page.m_widthPixels) *
                                                                      static_cast<std::size_t>(page.m_heightPixels);
        // What follows the image is one line-end character or CR LF, then %%EndBinary, found at 1
        // or 2. A start one byte off would move this too.
        EXPECT_EQ(text.substr(end, 16).find("%%EndBinary"), text[end] == '\r' && text[end + 1] == '\n' ? 2u : 1u)
            << name;

        Bytes after = before;
        const auto messages = Stamp(0, after, "/out/P001.eps");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "処理出来ない色形式です。\nファイルコピーのみ行いました。\n 本ファイル名＝" + path +
                                   "\n 先ファイル名=/out/P001.eps\n");
        EXPECT_TRUE(after == before);
    }
}

// ---- refusals ----

TEST_F(StampTest, AnEncodingOtherThanBinaryGetsTheEncodingMessageFirst)
{
    EpsRecipe recipe;
    const Bytes before = ToBytes(BuildEps(recipe).bytes);
    for (int encoding : {2, 3, 6, 0, -1}) {
        PageRecord& page = Describe(0, recipe, "/pages/ソース.eps");
        page.m_encoding = encoding;
        page.m_colorKind = 2; // also wrong: the encoding is checked first
        Bytes after = before;
        const auto messages = Stamp(0, after, "/out/P001.eps");
        ASSERT_EQ(messages.size(), 1u);
        // The message is compared byte for byte, including the full-width equals sign after the
        // first name and the ASCII one after the second.
        EXPECT_EQ(messages[0], "処理出来ないエンコード形式です。\nファイルコピーのみ行いました。\n"
                               " 本ファイル名＝/pages/ソース.eps\n 先ファイル名=/out/P001.eps\n");
        EXPECT_EQ(after, before);
    }
}

TEST_F(StampTest, AColourOtherThanGreyGetsTheColourMessage)
{
    EpsRecipe recipe;
    const Bytes before = ToBytes(BuildEps(recipe).bytes);
    for (int colour : {0, 2, 3}) {
        Describe(0, recipe).m_colorKind = colour;
        Bytes after = before;
        const auto messages = Stamp(0, after, "/out/P001.eps");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "処理出来ない色形式です。\nファイルコピーのみ行いました。\n"
                               " 本ファイル名＝/pages/source.eps\n 先ファイル名=/out/P001.eps\n");
        EXPECT_EQ(after, before);
    }
}

TEST_F(StampTest, APadChannelPutsAPadRowAfterEveryGreyRowWhichStaysAsItIs)
{
    // The same grey pixels with and without a pad channel: the grey rows come out the same and
    // the pad rows are untouched.
    EpsRecipe plain;
    plain.width = 240;
    plain.height = 160;
    EpsRecipe padded = plain;
    padded.padChannels = 1;
    Place({.vertical = 60, .border = 15});

    Describe(0, plain);
    const EpsFile plainFile = BuildEps(plain);
    Bytes a = ToBytes(plainFile.bytes);
    EXPECT_TRUE(Stamp(0, a).empty());

    // Page 0 is described anew before the second stamp; the record of the unpadded page would make
    // the stamp walk rows of 240 bytes through a file with rows of 480.
    Describe(0, padded);
    const EpsFile paddedFile = BuildEps(padded);
    ASSERT_EQ(paddedFile.rowStride, 480u);
    const Bytes before = ToBytes(paddedFile.bytes);
    Bytes b = before;
    EXPECT_TRUE(Stamp(0, b).empty());
    EXPECT_NE(b, before);

    for (int y = 0; y < plain.height; ++y) {
        const auto rowA =
            a.begin() + static_cast<std::ptrdiff_t>(plainFile.dataOffset + static_cast<std::size_t>(y) * 240);
        const auto rowB =
            b.begin() + static_cast<std::ptrdiff_t>(paddedFile.dataOffset + static_cast<std::size_t>(y) * 480);
        ASSERT_TRUE(std::equal(rowA, rowA + 240, rowB)) << "grey row " << y;
        ASSERT_TRUE(std::all_of(rowB + 240, rowB + 480, [](unsigned char c) { return c == 0xAA; })) << "pad row " << y;
    }
}

TEST_F(StampTest, EveryGreyLayoutPhotoshopWritesIsNumberedOnTheGreySamplesOnly)
{
    // The pages are analysed from their headers as written, "W H 8 1 P B 1 \"beginimage\"",
    // then stamped. The grey samples must come out as those of the plain page (no pad bytes,
    // block size W), stamped the same way, and every pad byte must stay as it was.
    EpsRecipe plain;
    plain.width = 240;
    plain.height = 160;
    Place({.vertical = 60, .border = 15});
    const std::string source = dir.File("page.eps");
    // Writes the page to disk and analyses it, so pad count and block size pass through the header
    // text instead of being set by hand. Each call replaces both the file and the record of page
    // 0.
    auto analysed = [&](const EpsRecipe& recipe) {
        const EpsFile file = BuildEps(recipe);
        WriteFile(source, file.bytes);
        doc.m_pages[0]->m_sourcePath = source;
        doc.AnalysePage(0);
        return file;
    };
    const EpsFile plainFile = analysed(plain);
    Bytes expected = ToBytes(plainFile.bytes);
    // This stamp has to be made before the loop, which analyses other layouts into the same page
    // record.
    ASSERT_TRUE(Stamp(0, expected).empty());

    struct Case {
        const char* what;
        int pad, block;
        std::size_t rowStride, sampleStep;
    };
    // Block size 1 interleaves: a pixel takes 1 + pad bytes, so three pads give a step of 4 and a
    // row of 960. Block size equal to the width keeps the step at 1 and makes the row 480, grey
    // first and pad after. Without pads the block size has no effect.
    for (const Case c :
         {Case{"Photoshop's plain grey page: no pad, block size 1", 0, 1, 240, 1},
          Case{"no pad, block size of the width", 0, 240, 240, 1}, Case{"no pad, any other block size", 0, 7, 240, 1},
          Case{"a pad row after each grey row", 1, 240, 480, 1}, Case{"pad bytes after each grey byte", 1, 1, 480, 2},
          Case{"three pad bytes after each grey byte", 3, 1, 960, 4}}) {
        EpsRecipe recipe = plain;
        recipe.padChannels = c.pad;
        recipe.blockSize = c.block;
        const EpsFile file = analysed(recipe);
        ASSERT_EQ(doc.m_pages[0]->m_blockSize, c.block) << c.what;
        ASSERT_EQ(doc.m_pages[0]->m_padChannels, c.pad) << c.what;
        ASSERT_EQ(file.rowStride, c.rowStride) << c.what;
        ASSERT_EQ(file.sampleStep, c.sampleStep) << c.what;
        const Bytes before = ToBytes(file.bytes);
        Bytes after = before;
        EXPECT_TRUE(Stamp(0, after).empty()) << c.what;
        for (std::size_t at : Changes(before, after)) {
            // With step 2 and stride 480, a change at offset 483 leaves 3 in the row and 3 % 2 =
            // 1, a pad byte. With step 1 and stride 480, offset 300 passes that test but is column
            // 300, past the 240 grey ones, so the second check catches it.
            const std::size_t offset = at - file.dataOffset;
            ASSERT_EQ(offset % c.rowStride % c.sampleStep, 0u) << c.what << ": a pad byte changed at " << at;
            ASSERT_LT(offset % c.rowStride / c.sampleStep, 240u) << c.what << ": a pad row changed at " << at;
        }
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x) {
                const std::size_t got = file.dataOffset + static_cast<std::size_t>(y) * c.rowStride +
                                        static_cast<std::size_t>(x) * c.sampleStep;
                const std::size_t want =
                    plainFile.dataOffset + static_cast<std::size_t>(y) * 240 + static_cast<std::size_t>(x);
                ASSERT_EQ(after[got], expected[want]) << c.what << " at " << x << ", " << y;
            }
    }
}

TEST_F(StampTest, ALayoutWhoseGreySamplesCannotBeFoundIsLeftAsItIsWithAMessage)
{
    EpsRecipe recipe;
    recipe.width = 64;
    recipe.padChannels = 1;
    const Bytes before = ToBytes(BuildEps(recipe).bytes);
    struct Case {
        const char* what;
        int width, height, pad, block;
    };
    // A pad count of -1 makes 1 + pad zero, so no row would have a length. Zero and negative sides
    // leave nothing to locate.
    for (const Case c :
         {Case{"pad rows with a block size of neither 1 nor the width", 64, 48, 1, 63},
          Case{"a block size over the width", 64, 48, 1, 128}, Case{"a block size left undetermined", 64, 48, 1, -1},
          Case{"a negative pad count (a row stride of 0)", 64, 48, -1, 64},
          Case{"a negative pad count with block size 1", 64, 48, -1, 1}, Case{"no pixel across", 0, 48, 0, 0},
          Case{"no pixel down", 64, 0, 0, 64}, Case{"a height left undetermined", 64, -1, 0, 64}}) {
        EpsRecipe described = recipe;
        described.width = c.width;
        described.height = c.height;
        described.padChannels = c.pad;
        // Set after Describe, which would replace -1 by the width.
        Describe(0, described).m_blockSize = c.block;
        Bytes after = before;
        const auto messages = Stamp(0, after, "/out/P001.eps");
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0], "処理出来ない画像データの並びです（ブロックサイズ＝" + std::to_string(c.block) +
                                   " 予備チャンネル数＝" + std::to_string(c.pad) + " 幅＝" + std::to_string(c.width) +
                                   "）。\n"
                                   " 本ファイル名＝/pages/source.eps\n 先ファイル名=/out/P001.eps\n")
            << c.what;
        EXPECT_EQ(after, before) << c.what;
    }
}

TEST_F(StampTest, AKeywordFoundNoLaterThanTheImageDataLineIsLeftAsItIsWithAMessage)
{
    // Blanks after the quoted keyword make the field's last byte a blank: the keyword read is
    // `beginimage" ` (quote and blank), whose last occurrence is the comment line itself.
    EpsRecipe recipe;
    recipe.width = 200;
    recipe.height = 150;
    Place({.vertical = 5});
    struct Case {
        const char* what;
        const char* after; // what follows the quoted keyword on the %ImageData: line
    };
    for (const Case c : {Case{"two blanks", "  "}, Case{"one blank", " "}, Case{"a blank and a tab", " \t"}}) {
        // Built again on each pass, because the insertion below alters the file's bytes.
        // dataOffset is not valid after it and is not used.
        EpsFile file = BuildEps(recipe);
        const std::string field = "\"beginimage\"";
        const std::size_t at = file.bytes.find(field);
        ASSERT_NE(at, std::string::npos);
        file.bytes.insert(at + field.size(), c.after);
        const std::string source = dir.File("page.eps");
        WriteFile(source, file.bytes);
        doc.m_pages[0]->m_sourcePath = source;
        doc.AnalysePage(0);
        const std::string keyword = doc.m_pages[0]->m_dataKeyword;
        // Eleven characters are the keyword's ten and the closing quote; what follows them depends
        // on the blanks of the case and shows up in the message.
        ASSERT_EQ(keyword.substr(0, 11), "beginimage\"") << c.what;
        const Bytes before = ToBytes(file.bytes);
        Bytes after = before;
        const auto messages = Stamp(0, after, "/out/P001.eps");
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0], "画像データの始まりがヘッダーの中を指しています（キーワード＝「" + keyword +
                                   "」）。\n%ImageData:の行のキーワードを確かめて下さい。\n"
                                   " 本ファイル名＝" +
                                   source + "\n 先ファイル名=/out/P001.eps\n")
            << c.what;
        EXPECT_EQ(after, before) << c.what;
    }
    // A keyword that ends right at the line end of %ImageData: starts the data on the next
    // line, still inside the header.
    EpsRecipe bare = recipe;
    const EpsFile file = BuildEps(bare);
    Describe(0, bare).m_dataKeyword = "beginimage\"";
    Bytes after = ToBytes(file.bytes);
    ASSERT_EQ(Stamp(0, after).size(), 1u);
    EXPECT_EQ(after, ToBytes(file.bytes));
}

TEST_F(StampTest, ImageDataRunningPastTheEndOfTheFileIsNotWritten)
{
    EpsRecipe recipe;
    recipe.width = 100;
    recipe.height = 80;
    const EpsFile file = BuildEps(recipe);
    const std::string pastEnd = "画像データがファイルの終わりを越えています（ファイルが途中で切れています）。\n"
                                " 本ファイル名＝/pages/source.eps\n 先ファイル名=/out/P001.eps\n";
    struct Case {
        const char* what;
        std::size_t keep; // bytes of the file kept
        int width, height, pad;
    };
    const std::size_t image = 100 * 80;
    // The image needs 100 x 80 = 8000 bytes, or 16000 with a pad row after each grey row, where
    // 8020 are kept. 100 x 50000000 = 5 x 10^9 is above 2^32. In the last case pad + 1 is 2^31,
    // and the product is near 10^28, beyond 64 bits.
    for (const Case c :
         {Case{"cut one byte short", file.dataOffset + image - 1, 100, 80, 0},
          Case{"cut right after the keyword", file.dataOffset - 1, 100, 80, 0},
          Case{"pad rows that are not there", file.dataOffset + image + 20, 100, 80, 1},
          Case{"a size whose product overflows 32 bits", file.bytes.size(), 100, 50000000, 0},
          Case{"a size whose product overflows 64 bits", file.bytes.size(), 2147483647, 2147483647, 0x7FFFFFFF}}) {
        EpsRecipe described = recipe;
        described.width = c.width;
        described.height = c.height;
        described.padChannels = c.pad;
        Describe(0, described);
        const Bytes before = ToBytes(file.bytes.substr(0, c.keep));
        Bytes after = before;
        const auto messages = Stamp(0, after, "/out/P001.eps");
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0], pastEnd) << c.what;
        EXPECT_EQ(after, before) << c.what;
    }
    // Exactly to the last byte is inside.
    Describe(0, recipe);
    // Nothing follows the image here, so the check has to allow an end equal to the file's length.
    Bytes exact = ToBytes(file.bytes.substr(0, file.dataOffset + image));
    EXPECT_TRUE(Stamp(0, exact).empty());
}

TEST_F(StampTest, ANumberTooLargeToDrawGetsTheMaskMessageAndOneTooLargeToScaleTheMeasureMessage)
{
    EpsRecipe recipe;
    recipe.dpi = 6000;
    const Bytes before = ToBytes(BuildEps(recipe).bytes);
    Describe(0, recipe);

    Place({.pointSize = 7200}); // 720 points at 6000 dpi: an em of 60000 pixels
    Bytes after = before;
    auto messages = Stamp(0, after, "/out/P001.eps");
    ASSERT_EQ(messages.size(), 1u);
    // The font opens and measures at this size; it is the mask that cannot be made. Code 12 is
    // ENOMEM on Linux.
    EXPECT_EQ(messages[0],
              "ノンブルのマスクを作成出来ませんでした。コード＝12\nポイント数か縁取りを小さくして下さい。\n"
              " 本ファイル名＝/pages/source.eps\n 先ファイル名=/out/P001.eps\n");
    EXPECT_EQ(after, before);

    Place({.pointSize = 8400}); // an em of 70000 pixels: no face scales that far
    messages = Stamp(0, after, "/out/P001.eps");
    ASSERT_EQ(messages.size(), 1u);
    // This failure comes earlier, when the font is measured, and the message names no file.
    EXPECT_EQ(messages[0], "フォントの大きさ取得失敗　コード=12");
    EXPECT_EQ(after, before);
}

// ---- the file ----

TEST_F(StampTest, TheFileIsChangedInPlaceExactlyAsItsBytesWouldBe)
{
    EpsRecipe recipe;
    recipe.width = 300;
    recipe.height = 200;
    Describe(7, recipe);
    Place({});
    const EpsFile file = BuildEps(recipe);
    const std::string copy = dir.File("P008.eps");
    WriteFile(copy, file.bytes);
    Bytes expected = ToBytes(file.bytes);
    EXPECT_TRUE(Stamp(7, expected, copy).empty());
    ASSERT_NE(expected, ToBytes(file.bytes));

    // StampNumber works on the file itself and hands its messages to the host, where StampPage
    // returns them.
    StampNumber(doc, 7, copy);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(ToBytes(ReadFile(copy)), expected);
}

TEST_F(StampTest, AFileGetsWhatItsBytesGetWhereverTheReadBlocksEnd)
{
    // The file is read back from its end in blocks of 4, 16, 64 and 256 KiB: a copy of the
    // keyword in the image (the last occurrence, so the data start) lying across each block's
    // edge gives the file the bytes and messages the same bytes in memory get.
    EpsRecipe recipe;
    recipe.width = 700;
    recipe.height = 600;
    Describe(0, recipe);
    Place({.vertical = 90});
    const std::string plain = BuildEps(recipe).bytes;
    std::vector<std::size_t> fromEnd;
    // Consecutive blocks share 9 bytes, one less than the ten of the keyword, so one lying across
    // an edge is still seen whole. The edges are 4096, 4096 + 16384 - 9 = 20471, then 85998 and
    // 348133 bytes from the end.
    for (std::size_t edge = 4096, block = 4096 * 4; edge < plain.size() - 1000; edge += block - 9, block *= 4)
        for (std::size_t d = 0; d <= 11; ++d)
            fromEnd.push_back(edge + d);
    const std::string copy = dir.File("P001.eps");
    // Here back is the distance from the end to the keyword's first byte. At edge + 0 the ten
    // bytes lie inside the block, at +1 to +9 across its edge, and at +10 and +11 before it.
    for (std::size_t back : fromEnd) {
        std::string bytes = plain;
        bytes.replace(bytes.size() - back, recipe.keyword.size(), recipe.keyword);
        Bytes expected = ToBytes(bytes);
        // Each planted keyword leaves fewer bytes behind it than the 420000 of the image, so the
        // message expected is the one for data running past the end, with the bytes unchanged.
        const auto inMemory = Stamp(0, expected, copy);
        WriteFile(copy, bytes);
        EXPECT_EQ(StampPage(RequestFor(doc, 0, StampAtPath{}, copy)).messages, inMemory) << back;
        EXPECT_TRUE(ToBytes(ReadFile(copy)) == expected) << back;
    }
}

TEST_F(StampTest, AFileIsSearchedLikeItsBytesWhereverTheKeywordFallsInIt)
{
    // The file is searched backward a megabyte at a time: the keyword's last occurrence found
    // across a boundary, at the very start, and in files of several megabytes.
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    EpsRecipe recipe;
    recipe.width = 900;
    recipe.height = 1300; // over a megabyte of image after the keyword
    Describe(0, recipe);
    Place({.vertical = 10});
    const std::size_t bare = BuildEps(recipe).dataOffset - recipe.keyword.size() - 2;
    for (std::size_t start : {kMiB - 3, kMiB - 1, kMiB, 2 * kMiB - 5, bare}) {
        EpsRecipe padded = recipe;
        // The added line is one percent sign, the x's and CR LF, so start - bare - 3 of them move
        // the keyword by start - bare bytes. For the last case, bare itself, nothing is added.
        if (start > bare) // a long comment line moves the keyword to start
            padded.extraHeader = "%" + std::string(start - bare - 3, 'x') + "\r\n";
        const EpsFile file = BuildEps(padded);
        ASSERT_EQ(file.dataOffset - recipe.keyword.size() - 2, start);
        Bytes expected = ToBytes(file.bytes);
        EXPECT_TRUE(Stamp(0, expected).empty());
        ASSERT_NE(expected, ToBytes(file.bytes));
        const std::string copy = dir.File("P001.eps");
        WriteFile(copy, file.bytes);
        EXPECT_TRUE(StampPage(RequestFor(doc, 0, StampAtPath{}, copy)).messages.empty());
        EXPECT_TRUE(ToBytes(ReadFile(copy)) == expected) << start;
    }
    // Absent from a file of several windows: the copy stays as it is.
    Describe(0, recipe).m_dataKeyword = "startdata";
    const std::string copy = dir.File("P001.eps");
    const std::string bytes = BuildEps(recipe).bytes + std::string(3 * kMiB, 'd');
    WriteFile(copy, bytes);
    EXPECT_TRUE(StampPage(RequestFor(doc, 0, StampAtPath{}, copy)).messages.empty());
    EXPECT_TRUE(ReadFile(copy) == bytes);
}

TEST_F(StampTest, ACopyThatCannotBeOpenedOrMappedGetsItsMessageWithTheErrorCode)
{
    EpsRecipe recipe;
    Describe(0, recipe);
    Place({});
    const std::string readOnly = dir.File("read-only.eps");
    WriteFile(readOnly, BuildEps(recipe).bytes);
    // With the write bits gone the open for writing fails, provided the test runs as an ordinary
    // user; root passes over file modes.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const std::string empty = dir.File("empty.eps");
    WriteFile(empty, "");
    const std::string locked = dir.File("locked.eps");
    WriteFile(locked, BuildEps(recipe).bytes);
    // The holder keeps the file exclusively open until the test ends, so the stamp meets a lock on
    // it.
    ExclusiveFile holder;
    ASSERT_TRUE(holder.Open(locked, false));

    struct Case {
        std::string path;
        std::string message;
    };
    for (const Case& c : {
             // The codes are errno values on Linux: 13 EACCES, 2 ENOENT, 11 EAGAIN, 21 EISDIR and
             // 22 EINVAL. The empty file can be opened and fails one step later, at the mapping.
             Case{readOnly, "ファイルオープンに失敗しました。\nファイル名=" + readOnly + "\nコード＝13"},
             Case{dir.File("missing.eps"),
                  "ファイルオープンに失敗しました。\nファイル名=" + dir.File("missing.eps") + "\nコード＝2"},
             Case{locked, "ファイルオープンに失敗しました。\nファイル名=" + locked + "\nコード＝11"},
             Case{dir.Path(), "ファイルオープンに失敗しました。\nファイル名=" + dir.Path() + "\nコード＝21"},
             Case{empty, "ファイルマッピングに失敗しました。\nファイル名=" + empty + "\nコード＝22"},
         }) {
        host.messages.clear();
        StampNumber(doc, 0, c.path);
        ASSERT_EQ(host.messages.size(), 1u) << c.path;
        EXPECT_EQ(host.messages[0], c.message);
    }
    EXPECT_EQ(ReadFile(readOnly), BuildEps(recipe).bytes);
    EXPECT_EQ(ReadFile(locked), BuildEps(recipe).bytes);
    // The stamp let go of every file: each can be opened exclusively again.
    for (const std::string& path : {readOnly, empty}) {
        // The locked file is left out because holder still has it open.
        ExclusiveFile again;
        EXPECT_TRUE(again.Open(path, false)) << path;
    }
}

TEST_F(StampTest, ACopyOver4GiBIsStampedInPlace)
{
    // 4.5 GiB, sparse, the page at its end: offsets past 32 bits, read in blocks, so the
    // copy's size is no limit; nothing before the image changes.
    EpsRecipe recipe;
    Describe(0, recipe);
    Place({});
    const EpsFile file = BuildEps(recipe);
    Bytes expected = ToBytes(file.bytes);
    ASSERT_TRUE(Stamp(0, expected).empty());
    const std::string big = dir.File("big.eps");
    // 9 x 2^29 is 4.5 GiB; the page begins its own length before that and ends exactly there.
    const off_t at = (off_t{9} << 29) - static_cast<off_t>(file.bytes.size());
    {
        WriteFile(big, "");
        const int fd = ::open(big.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // Writing this far into an empty file leaves a hole in front, which takes no disk blocks
        // on file systems with sparse files and reads as zeros.
        ASSERT_EQ(::pwrite(fd, file.bytes.data(), file.bytes.size(), at), static_cast<ssize_t>(file.bytes.size()));
        ::close(fd);
    }
    EXPECT_TRUE(StampPage(RequestFor(doc, 0, StampAtPath{}, big)).messages.empty());
    const int fd = ::open(big.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Bytes tail(file.bytes.size());
    ASSERT_EQ(::pread(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
    // The 4096 bytes just in front of the page come from the hole, so anything but zeros would
    // mean a write at a wrong offset.
    Bytes before(4096);
    ASSERT_EQ(::pread(fd, before.data(), before.size(), at - 4096), 4096);
    ::close(fd);
    EXPECT_TRUE(tail == expected);
    EXPECT_EQ(std::count(before.begin(), before.end(), 0), 4096);
}

TEST_F(StampTest, TheStampShowsEachMessageThroughTheHost)
{
    EpsRecipe recipe;
    recipe.mode = 3;
    Describe(2, recipe);
    const std::string copy = dir.File("P003.eps");
    WriteFile(copy, BuildEps(recipe).bytes);
    StampNumber(doc, 2, copy);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "処理出来ない色形式です。\nファイルコピーのみ行いました。\n"
                                " 本ファイル名＝/pages/source.eps\n 先ファイル名=" +
                                    copy + "\n");
}

// A file name holding a line end or terminal codes can neither forge a line of a message nor
// reach the terminal: every message of the stamp shows the names escaped.
TEST(StampMessages, NamesWithControlCharactersAreShownEscaped)
{
    // The line end followed by a label could pass for the message's own second name line. The
    // codes are a terminal's clear-screen sequence here, and the window title sequence and a CR in
    // the copy's name.
    const std::string source = "/pages/a\n 先ファイル名=/forged\x1b[2J.eps";
    const std::string copy = "/out/P\x1b]0;title\x07\r001.eps";
    using Message = std::function<std::string()>;
    // The messages are made inside the loop and not in the table, so a failure falls under the
    // trace of its name.
    const std::vector<std::pair<const char*, Message>> messages{
        {"Open", [&] { return stamp_messages::Open(source, 2); }},
        {"Mapping", [&] { return stamp_messages::Mapping(source, 12); }},
        {"View", [&] { return stamp_messages::View(source, 12); }},
        {"Read", [&] { return stamp_messages::Read(source, 5); }},
        {"Write", [&] { return stamp_messages::Write(copy, 28); }},
        {"Encoding", [&] { return stamp_messages::Encoding(source, copy); }},
        {"Colour", [&] { return stamp_messages::Colour(source, copy); }},
        {"Layout", [&] { return stamp_messages::Layout(source, copy, 2, 1, 100); }},
        {"InHeader", [&] { return stamp_messages::InHeader(source, copy, "beginimage"); }},
        {"PastEnd", [&] { return stamp_messages::PastEnd(source, copy); }},
        {"Mask", [&] { return stamp_messages::Mask(source, copy, 12); }},
        {"Depth", [&] { return stamp_messages::Depth(source, copy, 16); }},
    };
    for (const auto& [name, make] : messages) {
        SCOPED_TRACE(name);
        const std::string text = make();
        // The line feed is missing from this set because the messages have line feeds of their
        // own; the next check looks for the forged one.
        EXPECT_EQ(text.find_first_of("\x1b\x07\r"), std::string::npos) << text;
        EXPECT_EQ(text.find("\n 先ファイル名=/forged"), std::string::npos) << text;
        const bool namesSource = text.find(ShownText(source)) != std::string::npos;
        const bool namesCopy = text.find(ShownText(copy)) != std::string::npos;
        EXPECT_TRUE(namesSource || namesCopy) << text;
    }
}

} // namespace
