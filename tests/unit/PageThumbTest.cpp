// SPDX-License-Identifier: MIT
#include "proof/PageThumb.h"

#include "eps/ImageLayout.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "numbering/Verify.h"
#include "numbering/stamp/Stamp.h"
#include "numbering/stamp/StampMessages.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Compares the proof picture of a page with what a run writes for it, and checks its enlarged
// regions, its messages and its memory use. The tests write EPS files into a temporary folder,
// assign them from row 1 on, so that row 0 stays without a file, and call MakePageThumb with the
// fixture's request. That request is shared by all calls of a test: a flag such as after or zoom
// stays set until the test resets it.
class PageThumbTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};
    ThumbRequest request;

    void SetUp() override
    {
        request.maxWidth = 120;
        request.maxHeight = 170;
        doc.SetUpPages(4);
        // Row 1 is an even page and takes the right percentage, row 2 the left. As 80 and 10 are
        // no mirror positions, a mixed-up side cannot go unnoticed.
        doc.m_numbering.m_placementMode = 1;
        doc.m_numbering.m_leftX = 10;
        doc.m_numbering.m_rightX = 80;
        doc.m_numbering.m_vertY = 85;
        doc.m_outputFolder = dir.File("out");
        doc.m_filePrefix = "P";
        fs::create_directory(doc.m_outputFolder);
    }

    // Pages 2 and 3 from files made of the recipe.
    void Assign(const EpsRecipe& recipe)
    {
        WriteFile(dir.File("a.eps"), BuildEps(recipe).bytes);
        WriteFile(dir.File("b.eps"), BuildEps(recipe).bytes);
        // One call fills rows 1 and 2. Both files have the same bytes, so their pictures can
        // differ only by what the row brings in.
        doc.AssignPaths(1, {dir.File("a.eps"), dir.File("b.eps")});
        RefreshRows(doc);
    }

    static EpsRecipe Page()
    {
        EpsRecipe recipe;
        // Exactly four times the thumbnail's 120 by 170, so the picture fills the requested size
        // without changing its proportions.
        recipe.width = 480;
        recipe.height = 680;
        recipe.dpi = 100;
        return recipe;
    }

    // The grey samples of a file reduced as the proof reduces them.
    Raster Reduced(const std::string& path, int row)
    {
        const PageRecord& page = *doc.m_pages[static_cast<std::size_t>(row)];
        const std::string bytes = ReadFile(path);
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        // The image data follows the last occurrence of the keyword, as the same text may also
        // stand earlier in the file. The row's record is used for the source and the numbered copy
        // alike, which holds because both share one layout.
        const std::size_t at = bytes.rfind(page.m_dataKeyword);
        const std::uint64_t start = DataStart({data, bytes.size()}, at, page.m_dataKeyword.size());
        const GreyImageLayout layout = LayOutGreyImage(page.m_widthPixels, page.m_heightPixels, page.m_padChannels,
                                                       page.m_blockSize, start, bytes.size());
        EXPECT_TRUE(layout.Inside());
        // The sample step passes over pad bytes, so only the grey samples enter the averages.
        return AreaAverage(data + start, layout.rowStride, layout.sampleStep, 0, 0, page.m_widthPixels,
                           page.m_heightPixels, request.maxWidth, request.maxHeight);
    }
};

TEST_F(PageThumbTest, ThePictureIsWhatTheRunWritesFromTheSourceAndFromTheCopy)
{
    for (const int pad : {0, 1}) {
        SCOPED_TRACE(pad);
        EpsRecipe recipe = Page();
        recipe.padChannels = pad;
        recipe.blockSize = pad == 0 ? -1 : 1; // pad bytes after each pixel
        Assign(recipe);
        for (int row : {1, 2}) {
            // The page is numbered first, as the file written is the reference for both pictures
            // below.
            ASSERT_EQ(NumberPage(doc, row).result, PageResult::Numbered);
            const Raster written = Reduced(OutputPath(doc, row), row);
            ASSERT_FALSE(written.Empty());
            const PageThumb before = MakePageThumb(doc, row, request);
            EXPECT_EQ(before.state, PageState::Numbered);
            EXPECT_EQ(before.number, std::to_string(row + 1));
            EXPECT_EQ(before.picture.width, written.width);
            EXPECT_EQ(before.picture.height, written.height);
            EXPECT_TRUE(before.picture.pixels == written.pixels);
            // The picture must also differ from the bare source; otherwise the comparison above
            // would pass with a number missing or too faint to see.
            EXPECT_FALSE(before.picture.pixels ==
                         Reduced(doc.m_pages[static_cast<std::size_t>(row)]->m_sourcePath, row).pixels);
            // With after set, the picture comes from the copy in the output folder. The flag is
            // reset at once because the next row's first picture has to come from the source
            // again.
            request.after = true;
            const PageThumb after = MakePageThumb(doc, row, request);
            request.after = false;
            EXPECT_EQ(after.file, OutputPath(doc, row));
            EXPECT_TRUE(after.picture.pixels == written.pixels);
        }
    }
}

TEST_F(PageThumbTest, TheEnlargedRegionHoldsTheNumberAtItsAnchor)
{
    EpsRecipe recipe = Page();
    // On a white page only the number can be dark, so counting dark samples is enough to find it
    // in the enlargement.
    recipe.pixel = [](int, int) { return std::uint8_t{255}; };
    Assign(recipe);
    request.zoom = true;
    for (int row : {1, 2}) {
        const PageThumb thumb = MakePageThumb(doc, row, request);
        ASSERT_FALSE(thumb.zoom.Empty()) << row;
        int dark = 0;
        for (std::uint8_t v : thumb.zoom.pixels)
            dark += v < 64 ? 1 : 0;
        EXPECT_GT(dark, 20) << row;
        // Page index 1 (page 2) is anchored at 80 % across, index 2 at 10 %; both at 85 % down.
        const double x = static_cast<double>(AnchorFromPercent(480, row == 1 ? 80.0f : 10.0f)) / 480;
        // The box holds left, top, width and height as fractions of the page, so the anchor in
        // pixels is divided by the page's size before it is compared.
        const double y = static_cast<double>(AnchorFromPercent(680, 85.0f)) / 680;
        EXPECT_LT(thumb.zoomBox[0], x) << row;
        EXPECT_GT(thumb.zoomBox[0] + thumb.zoomBox[2], x) << row;
        EXPECT_LT(thumb.zoomBox[1], y) << row;
        EXPECT_GT(thumb.zoomBox[1] + thumb.zoomBox[3], y) << row;
        // Less than half the page wide: the region is an enlargement around the number, not the
        // whole page again.
        EXPECT_LT(thumb.zoomBox[2], 0.5) << row;
    }
}

TEST_F(PageThumbTest, TheHiddenNumberIsEnlargedApartAtTheSpineEdgeTheBindingGives)
{
    EpsRecipe recipe = Page();
    recipe.dpi = 300; // 5 points a readable 21 pixels
    recipe.pixel = [](int, int) { return std::uint8_t{255}; };
    Assign(recipe);
    request.zoom = true;
    doc.m_numbering.m_hidden = true;
    for (Binding binding : {Binding::Right, Binding::Left}) {
        doc.m_numbering.m_binding = binding;
        for (int row : {1, 2}) {
            SCOPED_TRACE(std::string(BindingName(binding)) + " row " + std::to_string(row));
            const PageThumb thumb = MakePageThumb(doc, row, request);
            ASSERT_FALSE(thumb.hiddenZoom.Empty());
            ASSERT_FALSE(thumb.zoom.Empty());
            // Page 3 (row 2) is odd: its spine is on the right when bound on the right.
            const bool right = (row == 2) == (binding == Binding::Right);
            // The side flips with the row and with the binding. Bound on the right, row 2 has its
            // spine on the right and row 1 on the left; bound on the left, it is the other way
            // round.
            const double* box = thumb.hiddenZoomBox;
            if (right)
                EXPECT_GT(box[0], 0.8);
            else
                EXPECT_LT(box[0] + box[2], 0.2);
            // The fractions refer to sides of different length and have to become pixels first: a
            // box 0.04 wide and 0.03 high looks flat, yet is 19.2 by 20.4 pixels.
            EXPECT_GT(box[3] * 680, box[2] * 480); // an upright digit: taller than wide
            // The visible number's enlargement leaves the hidden one out.
            EXPECT_LT(thumb.zoomBox[2], 0.5);
        }
    }
}

TEST_F(PageThumbTest, PagesThatCannotBeShownSayWhy)
{
    Assign(Page());
    // A file cut short inside its image: the stamp's own message, no number.
    const std::string bytes = ReadFile(dir.File("a.eps"));
    // Cut only after Assign has refreshed the rows, so the record still describes the whole image
    // and the shortage comes to light when the picture is made.
    WriteFile(dir.File("a.eps"), bytes.substr(0, bytes.size() / 2));
    PageThumb thumb = MakePageThumb(doc, 1, request);
    EXPECT_EQ(thumb.state, PageState::Unreadable);
    EXPECT_EQ(thumb.number, "");
    // Comparing the whole list also proves that there is no second note.
    EXPECT_EQ(thumb.notes, std::vector<std::string>{stamp_messages::PastEnd(dir.File("a.eps"), OutputPath(doc, 1))});
    // A file gone since the analysis.
    fs::remove(dir.File("b.eps"));
    thumb = MakePageThumb(doc, 2, request);
    EXPECT_EQ(thumb.state, PageState::Unreadable);
    EXPECT_EQ(thumb.notes, std::vector<std::string>{proof_messages::Unreadable(dir.File("b.eps"), ENOENT)});
    // A copy not in the output folder, of a source gone too: verify's verdict, in its words.
    request.after = true;
    // The flag stays set from here on, so the empty slot below is asked for its copy too.
    thumb = MakePageThumb(doc, 2, request);
    EXPECT_EQ(thumb.state, PageState::Missing);
    EXPECT_EQ(thumb.verdict, Verdict::Unverified);
    EXPECT_EQ(thumb.notes, std::vector<std::string>{VerdictText(VerifyPage(doc, 2, doc.m_outputFolder))});
    // An empty slot.
    EXPECT_EQ(MakePageThumb(doc, 0, request).state, PageState::NoFile);
}

// The growth of this process's peak resident memory while work runs, in kilobytes: the peak
// is set back to what is resident first.
long PeakGrowthKb(const std::function<void()>& work)
{
    // Reads one figure from the process status: stol skips the blanks before the number and stops
    // at the unit after it. The result is -1 if no line starts with the name.
    auto field = [](const char* name) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with(name))
                return std::stol(line.substr(std::strlen(name)));
        return -1L;
    };
    // On Linux, writing 5 here resets the peak to the present resident size. The stream is a
    // temporary, closed at the end of this statement, so the reset has happened before the peak is
    // read.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = field("VmHWM:");
    work();
    return field("VmHWM:") - before;
}

TEST_F(PageThumbTest, MemoryStaysFlatInPageSizeAlsoForASparsePage)
{
    request.maxWidth = 350;
    request.maxHeight = 500;
    request.zoom = true;
    struct Case {
        const char* what;
        int width, height;
        bool hole;
    };
    // At one byte a pixel the second page holds about 70 MB and the third 1.09 GB, both far above
    // the 16 MB allowed below, so holding a whole image in memory would fail the test.
    const Case cases[] = {
        {"A4 at 100 dpi", 827, 1169, false},
        {"A3 at 600 dpi", 7016, 9921, false},
        {"a sparse page of 1.1 GB", 33000, 33000, true},
    };
    doc.m_numbering.m_pointSize = 100;
    for (const Case& c : cases) {
        EpsRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.dpi = 600;
        recipe.pixel = [](int x, int y) { return static_cast<std::uint8_t>((x / 64 + y / 64) % 2 ? 255 : 200); };
        ASSERT_GT(WriteEps(dir.File("big.eps"), recipe, c.hole).dataOffset, 0u) << c.what;
        doc.AssignPaths(1, {dir.File("big.eps")});
        RefreshRows(doc);
        MakePageThumb(doc, 1, request); // the font and the buffers are made once
        PageThumb thumb;
        // Only this second call is measured; the one before it has already paid for what is made
        // once.
        const long growth = PeakGrowthKb([&] { thumb = MakePageThumb(doc, 1, request); });
        ASSERT_EQ(thumb.state, PageState::Numbered) << c.what;
        EXPECT_FALSE(thumb.zoom.Empty()) << c.what;
        // The thumbnails, a block of rows and the number's rows: a few megabytes at most.
        EXPECT_LT(growth, 16 * 1024) << c.what;
        if (c.hole) {
            EXPECT_LT(thumb.picture.At(10, 10), 8); // its zeros are black
        }
        // Frees the disk space before the next, larger page is written under the same name.
        fs::remove(dir.File("big.eps"));
    }
}

} // namespace
