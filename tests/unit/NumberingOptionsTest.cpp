// SPDX-License-Identifier: MIT
// The numbering options: the number each page carries (start number, pages left unnumbered),
// where it stands against its anchor, and what Run writes for them.
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "numbering/RunMessages.h"
#include "numbering/TextRasteriser.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Checks the numbering options at two depths. The placement tests stamp an evenly grey page in
// memory, sort the changed bytes into a box of digits and a box of halo, and compare these with
// the same text rendered through the font directly. The run tests write source files into a
// temporary folder, number them and compare the output files byte for byte. Each fixture test
// starts from a plan of its own, but the cases inside a test share it, so a case has to set
// whatever option it depends on.
struct Box {
    // Both edges are inclusive, so a width is x1 - x0 + 1. The start values are inverted so that
    // the first Add sets all four edges; y0 copies x0, which therefore has to be declared before
    // it.
    long long x0 = std::numeric_limits<long long>::max(), y0 = x0, x1 = -1, y1 = -1;
    void Add(long long x, long long y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    // Relies on coordinates never being negative: x1 leaves -1 with the first point added.
    bool Empty() const { return x1 < 0; }
};

EpsRecipe Page()
{
    EpsRecipe recipe;
    recipe.width = 400;
    recipe.height = 300;
    recipe.dpi = 300;
    // An even 128 is neither the digits' 0 nor the halo's 255, so a byte the stamp has changed can
    // be told from the page and sorted by its value alone.
    recipe.pixel = [](int, int) { return std::uint8_t{128}; };
    return recipe;
}

class OptionsTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};

    void SetUp() override
    {
        doc.SetUpPages(999);
        // On the 400 pixel wide test page these percentages put the anchors at 80, 200 and 320,
        // the figures the tests below expect.
        doc.m_numbering.m_leftX = 20;
        doc.m_numbering.m_centerX = 50;
        doc.m_numbering.m_rightX = 80;
        doc.m_numbering.m_vertY = 50;
        doc.m_numbering.m_borderPercent = 10;
    }

    // Files are named by position, counted from 1, so row 3 is source4.eps. The file has to exist
    // and be assigned before RefreshRows brings the page's record up to date with it.
    std::string Source(int row, const EpsRecipe& recipe = Page())
    {
        const std::string path = dir.File("source" + std::to_string(row + 1) + ".eps");
        WriteFile(path, BuildEps(recipe).bytes);
        doc.AssignPaths(row, {path});
        RefreshRows(doc);
        return path;
    }

    // Renders the text outside the stamp, at the font height that belongs to the plan's point size
    // and the test page's resolution, so its width and left bearing can serve as the expected
    // values.
    TextCoverage Rendered(const std::string& text) const
    {
        LogFont font = doc.m_numbering.m_numberFont;
        font.lfHeight = NumberFontHeight(doc.m_numbering.m_pointSize, Page().dpi);
        int error = 0;
        const auto opened = TextFont::Open(font, error);
        EXPECT_TRUE(opened);
        TextCoverage coverage;
        EXPECT_TRUE(opened->Render(text, coverage, error));
        return coverage;
    }

    // The digits (bytes turned to 0) and the halo (turned to 255) the stamp writes on row.
    std::pair<Box, Box> Stamped(int row)
    {
        // The image is always that of Page(), while the request takes its page from the plan. The
        // caller must therefore have filled the record of this row to match Page() beforehand.
        const EpsFile file = BuildEps(Page());
        Bytes bytes(file.bytes.begin(), file.bytes.end());
        EXPECT_TRUE(StampPage(RequestFor(doc, row, StampInMemory{bytes})).messages.empty());
        Box digits, halo;
        // The scan ends after the 400 * 300 samples, one byte each, so that the text following the
        // image data is not counted as ink.
        for (std::size_t at = file.dataOffset; at < bytes.size() && at < file.dataOffset + 400 * 300; ++at) {
            if (bytes[at] == 128)
                continue;
            // The offset into the image gives the column as the remainder and the row as the
            // quotient by the stride: with 400 bytes a row, offset 4020 is x 20, y 10.
            const long long x = static_cast<long long>((at - file.dataOffset) % file.rowStride);
            const long long y = static_cast<long long>((at - file.dataOffset) / file.rowStride);
            (bytes[at] == 0 ? digits : halo).Add(x, y);
        }
        return {digits, halo};
    }
};

TEST(StampedNumber, TheOffsetMovesEveryNumberAndNoneIsBelowOne)
{
    struct Case {
        int offset;
        bool unnumbered;
        int row;
        // Empty where the page carries no number at all, which is different from an empty text.
        std::optional<std::string> text;
    };
    // The number is row + 1 + offset. With -4, row 4 gives 1 and is stamped, while row 3 gives 0
    // and stays without a number. A page marked unnumbered has none whatever the offset, even
    // where 120 would have made it 121.
    const Case cases[] = {
        {0, false, 0, "1"},           {0, false, 998, "999"},       {-4, false, 4, "1"},
        {-4, false, 3, std::nullopt}, {-4, false, 0, std::nullopt}, {120, false, 0, "121"},
        {120, false, 998, "1119"},    {0, true, 5, std::nullopt},   {120, true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        PageRecord page;
        page.m_unnumbered = c.unnumbered ? 1 : 0;
        NumberingSettings settings;
        settings.m_numberOffset = c.offset;
        EXPECT_EQ(StampedText(page, settings, c.row), c.text) << c.offset << " " << c.unnumbered << " " << c.row;
    }
}

TEST(StampedNumber, OutsideFollowsTheOddEvenMode)
{
    // Outside is resolved per page: the sign of the mode decides whether odd or even pages take
    // the left edge, and mode 0 has no facing pages, so it resolves to Centre.
    struct Case {
        int mode;
        int row;
        NumberAlign align;
    };
    // With a positive mode, page 1 (index 0) uses the left percentage: its outer edge is left.
    const Case cases[] = {{1, 0, NumberAlign::Left},  {1, 1, NumberAlign::Right},  {-1, 0, NumberAlign::Right},
                          {-1, 1, NumberAlign::Left}, {0, 0, NumberAlign::Centre}, {0, 1, NumberAlign::Centre}};
    for (const Case& c : cases) {
        NumberingSettings settings;
        settings.m_placementMode = c.mode;
        settings.m_numberAlign = NumberAlign::Outside;
        settings.m_leftX = 15;
        settings.m_centerX = 50;
        settings.m_rightX = 85;
        EXPECT_EQ(AlignmentOf(settings, c.row), c.align) << c.mode << " " << c.row;
        // The alignment and the percentage have to switch together. In mode 1, row 1 is aligned
        // Right and must use 85; if it used 15, the number would run off towards the wrong edge.
        // Mode 0 uses neither side.
        if (c.mode != 0) {
            EXPECT_EQ(PlacementPercent(settings, c.row) == settings.m_rightX, c.align == NumberAlign::Right)
                << c.mode << " " << c.row;
        }
    }
}

TEST_F(OptionsTest, TheNumberStandsAgainstItsAnchorAsAlignedAndTheHaloFollows)
{
    struct Case {
        int mode;
        NumberAlign align;
        int offset;
        int row;
        std::string text;
        long long anchor; // 4 * the percentage used
    };
    // The anchors follow from the fixture's 20, 50 and 80 percent of 400 pixels. Mode 1 takes 20
    // percent on row 0 and 80 percent on row 1; mode -1 swaps them, so its row 0 stands at 320.
    // The texts include the offset: row 9 with offset 10 carries "20".
    const Case cases[] = {
        {0, NumberAlign::Left, 0, 120, "121", 200},     {0, NumberAlign::Centre, 0, 120, "121", 200},
        {0, NumberAlign::Right, 0, 120, "121", 200},    {0, NumberAlign::Centre, -4, 4, "1", 200},
        {1, NumberAlign::Outside, 0, 0, "1", 80},       {1, NumberAlign::Outside, 0, 1, "2", 320},
        {-1, NumberAlign::Outside, 100, 0, "101", 320}, {1, NumberAlign::Right, 10, 9, "20", 320},
    };
    for (const Case& c : cases) {
        doc.m_numbering.m_placementMode = c.mode;
        doc.m_numbering.m_numberAlign = c.align;
        doc.m_numbering.m_numberOffset = c.offset;
        // No file is assigned in this test, so the record is filled by hand. The fields must
        // describe the very image Stamped builds: grey, 8 bits, without pad channels, in blocks of
        // a full row.
        PageRecord& page = *doc.m_pages[static_cast<std::size_t>(c.row)];
        const EpsRecipe recipe = Page();
        page.m_widthPixels = recipe.width;
        page.m_heightPixels = recipe.height;
        page.m_dpi = recipe.dpi;
        page.m_dataKeyword = recipe.keyword;
        page.m_encoding = 1;
        page.m_colorKind = 1;
        page.m_bitsPerChannel = 8;
        page.m_padChannels = 0;
        page.m_blockSize = recipe.width;
        page.m_processable = 1;
        const auto [digits, halo] = Stamped(c.row);
        const TextCoverage text = Rendered(c.text);
        // An empty box still holds its start values, and the widths computed from them below would
        // mean nothing.
        ASSERT_FALSE(digits.Empty()) << c.text;
        const std::string what = c.text + " aligned " + AlignName(c.align);
        // The digits are the expected text: as wide as it is drawn.
        EXPECT_EQ(digits.x1 - digits.x0 + 1, text.width) << what;
        // Outside becomes Left or Right here, so the checks below need only three branches. Right
        // ends on the column before the anchor: for 320 the last inked column is 319. Centre
        // halves the width as an integer: a text 31 columns wide starts 15 before the anchor.
        const NumberAlign resolved = AlignmentOf(doc.m_numbering, c.row);
        // Left without the option keeps the pen at the anchor; the option's left edge is the ink's.
        if (resolved == NumberAlign::Left)
            EXPECT_EQ(digits.x0, c.anchor + (c.align == NumberAlign::Left ? text.left : 0)) << what;
        else if (resolved == NumberAlign::Right)
            EXPECT_EQ(digits.x1 + 1, c.anchor) << what;
        else
            EXPECT_EQ(digits.x0 + text.width / 2, c.anchor) << what;
        // The halo's reach is measured on the right and must be at least one pixel. The left and
        // the top then have to show the same reach, so a halo that did not move with the digits
        // would fail.
        const long long r = halo.x1 - digits.x1;
        EXPECT_GE(r, 1) << what;
        EXPECT_EQ(digits.x0 - halo.x0, r) << what;
        EXPECT_EQ(digits.y0 - halo.y0, r) << what;
    }
}

TEST_F(OptionsTest, OutsideAlignedFacingPagesMirrorEachOtherToThePixel)
{
    // LX and RX are mirror positions of a page 400 wide (anchors 80 and 320); both pages carry the
    // same digits so that their boxes can be compared whole.
    for (int mode : {1, -1}) {
        doc.m_numbering.m_placementMode = mode;
        doc.m_numbering.m_numberAlign = NumberAlign::Outside;
        const EpsRecipe recipe = Page();
        std::array<std::pair<Box, Box>, 2> stamped;
        for (int row : {6, 7}) {
            // Row 6 needs offset 1 and row 7 offset 0. The offset belongs to the whole plan, so
            // each page has to be stamped before the next value is set.
            doc.m_numbering.m_numberOffset = 8 - (row + 1); // "8" on both
            PageRecord& page = *doc.m_pages[static_cast<std::size_t>(row)];
            page.m_widthPixels = recipe.width;
            page.m_heightPixels = recipe.height;
            page.m_dpi = recipe.dpi;
            page.m_dataKeyword = recipe.keyword;
            page.m_encoding = 1;
            page.m_colorKind = 1;
            page.m_bitsPerChannel = 8;
            page.m_padChannels = 0;
            page.m_blockSize = recipe.width;
            page.m_processable = 1;
            stamped[static_cast<std::size_t>(row - 6)] = Stamped(row);
        }
        // The page that uses RX, flipped left to right, covers the same pixels' box as the other.
        const bool sevenIsRight = AlignmentOf(doc.m_numbering, 7) == NumberAlign::Right;
        // Which row takes the right anchor changes with the mode: row 7 in mode 1, row 6 in mode
        // -1. Sorting the results by side first lets the same checks serve both modes.
        const auto& [leftDigits, leftHalo] = stamped[sevenIsRight ? 0 : 1];
        const auto& [rightDigits, rightHalo] = stamped[sevenIsRight ? 1 : 0];
        const long long w = recipe.width;
        for (const auto& [l, r] : {std::pair{leftDigits, rightDigits}, std::pair{leftHalo, rightHalo}}) {
            ASSERT_FALSE(l.Empty() || r.Empty()) << mode;
            // Flipping a page w wide maps column x to w - 1 - x, so the left edge of one box meets
            // the right edge of the other: 80 on the left page matches 400 - 1 - 319 on the right
            // one.
            EXPECT_EQ(l.x0, w - 1 - r.x1) << mode;
            EXPECT_EQ(l.x1, w - 1 - r.x0) << mode;
            EXPECT_EQ(l.y0, r.y0) << mode;
            EXPECT_EQ(l.y1, r.y1) << mode;
        }
        EXPECT_EQ(leftDigits.x0, 80) << mode;
        EXPECT_EQ(rightDigits.x1 + 1, 320) << mode;
    }
}

TEST_F(OptionsTest, APlanWithoutTheAlignmentOptionStampsFromThePenPositionAsBefore)
{
    // The text's origin at the anchor: the ink starts where the font's left bearing puts it.
    for (int mode : {0, 1, -1}) {
        doc.m_numbering.m_placementMode = mode;
        doc.m_numbering.m_numberAlign = NumberAlign::Left;
        const EpsRecipe recipe = Page();
        // Row 6 is page 7 and the offset keeps its default, hence the text "7" below. The three
        // modes move its anchor to 200, 80 and 320.
        PageRecord& page = *doc.m_pages[6];
        page.m_widthPixels = recipe.width;
        page.m_heightPixels = recipe.height;
        page.m_dpi = recipe.dpi;
        page.m_dataKeyword = recipe.keyword;
        page.m_encoding = 1;
        page.m_colorKind = 1;
        page.m_bitsPerChannel = 8;
        page.m_padChannels = 0;
        page.m_blockSize = recipe.width;
        page.m_processable = 1;
        const TextCoverage text = Rendered("7");
        ASSERT_GT(text.left, 0); // else pen and ink could not be told apart
        const long long anchor = AnchorFromPercent(recipe.width, PlacementPercent(doc.m_numbering, 6));
        EXPECT_EQ(Stamped(6).first.x0, anchor + text.left) << mode;
    }
}

class RunOptionsTest : public OptionsTest {
protected:
    // Initialised from dir, which is a base class member and so already constructed.
    std::string out = dir.File("out");

    void SetUp() override
    {
        // The override replaces the base SetUp, which must be called by hand first: it lays out
        // the plan whose folder and prefix are set here.
        OptionsTest::SetUp();
        fs::create_directory(out);
        doc.m_outputFolder = out;
        doc.m_filePrefix = "P";
    }

    // The number is whatever stands in the file name: the page's position, or its stamped number
    // when names follow the numbers. The leading P must agree with the prefix set in SetUp.
    std::string Output(int number) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "/P%03d.eps", number);
        return out + name;
    }

    // Runs the plan on one job and keeps each reported row with its messages, so a test can ask
    // for silence page by page.
    std::vector<std::pair<int, std::vector<std::string>>> Run()
    {
        std::vector<std::pair<int, std::vector<std::string>>> reports;
        NumberPages(doc, 1, [&](int row, const PageOutcome& outcome) { reports.emplace_back(row, outcome.messages); });
        return reports;
    }
};

TEST_F(RunOptionsTest, PagesWithoutANumberAreCopiedAsTheyAreWithoutAMessage)
{
    EpsRecipe rgb = Page();
    rgb.mode = 3;
    const std::string cover = Source(0);
    const std::string blank = Source(5);
    const std::string body = Source(6);
    const std::string colour = Source(7, rgb);
    // Row 0 comes to -3 and has no number. Rows 5 and 7 would carry 2 and 4 but are marked below,
    // which leaves row 6, with "3", as the one page to be stamped.
    doc.m_numbering.m_numberOffset = -4; // the body starts at 1 on page 5
    doc.m_pages[5]->m_unnumbered = 1;
    doc.m_pages[7]->m_unnumbered = 1;
    for (const auto& [row, messages] : Run())
        EXPECT_TRUE(messages.empty()) << row;
    EXPECT_EQ(ReadFile(Output(1)), ReadFile(cover));  // below 1
    EXPECT_EQ(ReadFile(Output(6)), ReadFile(blank));  // marked unnumbered
    EXPECT_EQ(ReadFile(Output(8)), ReadFile(colour)); // unnumbered: no not-processable message
    EXPECT_NE(ReadFile(Output(7)), ReadFile(body));   // numbered "3"
    // The expected output is the source's own bytes stamped in memory, in place. The run must
    // write exactly that, so any other change to the file would show.
    const std::string bytes = ReadFile(body);
    Bytes expected(bytes.begin(), bytes.end());
    EXPECT_TRUE(StampPage(RequestFor(doc, 6, StampInMemory{expected})).messages.empty());
    EXPECT_EQ(ReadFile(Output(7)), std::string(expected.begin(), expected.end()));
}

TEST_F(RunOptionsTest, NamesByNumberFollowTheStampedNumberAndPagesWithoutOneNeverClash)
{
    Source(3);
    Source(4);
    Source(5);
    // Row 3 gets 120, row 4 gets 121 and row 5 gets 122. P004.eps must not appear, as it would be
    // a name by position.
    doc.m_numbering.m_numberOffset = 116; // a second volume from 121 on page 5
    doc.m_numbering.m_namesByNumber = true;
    Run();
    EXPECT_TRUE(fs::exists(Output(120)));
    EXPECT_TRUE(fs::exists(Output(121)));
    EXPECT_TRUE(fs::exists(Output(122)));
    EXPECT_FALSE(fs::exists(Output(4)));
    // The folder is emptied between runs, since a file left from the run before would satisfy the
    // existence checks of the next.
    fs::remove_all(out);
    fs::create_directory(out);

    // Page 4 is left unnumbered and is named by its position after an underscore, so page 5's
    // number 4 takes P004.eps and no name clashes.
    doc.m_numbering.m_numberOffset = -1;
    doc.m_pages[3]->m_unnumbered = 1;
    for (const auto& [row, messages] : Run())
        EXPECT_TRUE(messages.empty()) << row;
    EXPECT_TRUE(fs::exists(out + "/P_004.eps"));
    EXPECT_TRUE(fs::exists(Output(4)) && fs::exists(Output(5)));
    EXPECT_EQ(ReadFile(out + "/P_004.eps"), ReadFile(dir.File("source4.eps")));
    fs::remove_all(out);
    fs::create_directory(out);

    // The offset and the unnumbered mark stay as they were, yet rows 3 to 5 are now written as
    // P004 to P006, the unnumbered page without its underscore.
    doc.m_numbering.m_namesByNumber = false; // names by position never clash
    for (const auto& [row, messages] : Run())
        EXPECT_TRUE(messages.empty()) << row;
    EXPECT_TRUE(fs::exists(Output(4)) && fs::exists(Output(5)) && fs::exists(Output(6)));
}

} // namespace
