// SPDX-License-Identifier: MIT
// A PostScript interpreter is the real client of the numbered files: Ghostscript renders the
// generated pages and their numbered copies, one device pixel per image pixel, and the copy must
// show dark digits on a white halo at the anchor and render everywhere else as its source does.
#include "framework/ScriptedHost.h"
#include "numbering/TextRasteriser.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/PgmRaster.h"
#include "support/ProgramTest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class GhostscriptRenderTest : public ProgramTest {
protected:
    std::string gs = ProgramOnPath("gs");

    void SetUp() override
    {
        // A missing Ghostscript is an install fault, never a reason to check less.
        ASSERT_FALSE(gs.empty()) << "Ghostscript (gs) is not installed (package ghostscript; scripts/install-deps "
                                    "installs it)";
    }

    PgmRaster Render(const std::string& eps, int dpi)
    {
        const std::string pgm = eps + ".pgm";
        const ProgramOutcome outcome =
            RunProgram(gs,
                       {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=pgmraw",
                        "-r" + std::to_string(dpi), "-sOutputFile=" + pgm, eps},
                       dir.Path());
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const PgmRaster raster = ParsePgm(ReadFile(pgm));
        EXPECT_EQ(raster.pixels.size(),
                  static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height));
        return raster;
    }
};

// Pages of 60 x 144 points at 300 dpi (at most 9, one plan of 9 pages), so that the rendering has exactly the image's
// pixels, tall enough for the number at the default 87 % to lie wholly inside.
std::vector<std::pair<const char*, EpsRecipe>> Pages()
{
    EpsRecipe crlf;
    crlf.width = 250;
    crlf.height = 600;
    crlf.dpi = 300;
    std::vector<std::pair<const char*, EpsRecipe>> pages{{"CR LF", crlf}};
    EpsRecipe lf = crlf;
    lf.newline = "\n";
    pages.emplace_back("LF", lf);
    EpsRecipe cr = crlf;
    cr.newline = "\r";
    pages.emplace_back("CR", cr);
    EpsRecipe loneCr = crlf;
    loneCr.dataNewline = "\r"; // as Photoshop writes it in CR LF files
    pages.emplace_back("CR LF with a lone CR after the keyword", loneCr);
    EpsRecipe pad = crlf;
    pad.padChannels = 1;
    pages.emplace_back("a pad channel", pad);
    EpsRecipe dos = crlf;
    dos.dosHeader = true;
    pages.emplace_back("a DOS EPS header", dos);
    EpsRecipe photoshop = crlf;
    photoshop.blockSize = 1; // "250 600 8 1 0 1 1", as Photoshop writes a plain grey page
    pages.emplace_back("no pad channel and block size 1", photoshop);
    EpsRecipe byPixel = crlf;
    byPixel.padChannels = 1;
    byPixel.blockSize = 1;
    pages.emplace_back("a pad byte after each grey byte", byPixel);
    return pages;
}

TEST_F(GhostscriptRenderTest, TheGeneratedPagesRenderPixelForPixel)
{
    for (const auto& [what, recipe] : Pages()) {
        const EpsFile file = BuildEps(recipe);
        const std::string path = dir.File("page.eps");
        WriteFile(path, file.bytes);
        const PgmRaster raster = Render(path, recipe.dpi);
        ASSERT_EQ(raster.width, recipe.width) << what;
        ASSERT_EQ(raster.height, recipe.height) << what;
        // The interpreter's 8-bit grey path may lose the lowest bit.
        int worst = 0;
        for (int y = 0; y < recipe.height; ++y)
            for (int x = 0; x < recipe.width; ++x)
                worst = std::max(worst, std::abs(raster.At(x, y) - PixelAt(file, x, y)));
        EXPECT_LE(worst, 1) << what;
    }
}

TEST_F(GhostscriptRenderTest, TheCopyShowsDarkDigitsOnAWhiteHaloAtTheAnchor)
{
    fs::create_directory(dir.File("out"));
    const std::string plan = dir.File("booklet.dai");
    ASSERT_EQ(Foliotag({"new", plan, "--pages", "9"}).status, 0);
    const auto pages = Pages();
    std::vector<std::string> sources;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        sources.push_back(dir.File("page" + std::to_string(i + 1) + ".eps"));
        WriteFile(sources.back(), BuildEps(pages[i].second).bytes);
    }
    std::vector<std::string> assign{"assign", plan, "--page", "1"};
    assign.insert(assign.end(), sources.begin(), sources.end());
    ASSERT_EQ(Foliotag(assign).status, 0);
    const ProgramOutcome run = Foliotag({"run", plan, "--folder", dir.File("out")});
    ASSERT_EQ(run.status, 0) << run.err;

    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(plan);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& [what, recipe] = pages[i];
        const int row = static_cast<int>(i);
        const PgmRaster before = Render(sources[i], recipe.dpi);
        const PgmRaster after = Render(dir.File("out/P00" + std::to_string(i + 1) + ".eps"), recipe.dpi);
        ASSERT_EQ(after.width, recipe.width) << what;
        ASSERT_EQ(after.height, recipe.height) << what;

        // Where the number is: digits black, halo white; everywhere else the source's rendering.
        long long dx0 = recipe.width, dy0 = recipe.height, dx1 = -1, dy1 = -1;
        long long hx0 = recipe.width, hy0 = recipe.height, hx1 = -1, hy1 = -1;
        int digits = 0, halo = 0, elsewhere = 0;
        for (int y = 0; y < recipe.height; ++y)
            for (int x = 0; x < recipe.width; ++x) {
                const int v = after.At(x, y);
                if (v == before.At(x, y))
                    continue;
                if (v == 0) {
                    ++digits;
                    dx0 = std::min<long long>(dx0, x), dy0 = std::min<long long>(dy0, y);
                    dx1 = std::max<long long>(dx1, x), dy1 = std::max<long long>(dy1, y);
                } else if (v == 255) {
                    ++halo;
                    hx0 = std::min<long long>(hx0, x), hy0 = std::min<long long>(hy0, y);
                    hx1 = std::max<long long>(hx1, x), hy1 = std::max<long long>(hy1, y);
                } else {
                    ++elsewhere;
                }
            }
        EXPECT_EQ(elsewhere, 0) << what;
        EXPECT_GT(digits, 50) << what;
        EXPECT_GT(halo, digits) << what;

        // The digits lie in the line box at the anchor; the halo surrounds them by its radius.
        LogFont font = doc.m_numbering.m_numberFont;
        font.lfHeight = NumberFontHeight(doc.m_numbering.m_pointSize, recipe.dpi);
        int error = 0;
        const auto opened = TextFont::Open(font, error);
        ASSERT_TRUE(opened);
        const long long x = AnchorFromPercent(recipe.width, PlacementPercent(doc.m_numbering, row));
        const long long y = AnchorFromPercent(recipe.height, doc.m_numbering.m_vertY);
        const long long r = HaloRadius(doc.m_numbering.m_borderPercent, opened->LineHeight());
        EXPECT_GE(dx0, x) << what;
        EXPECT_GE(dy0, y) << what;
        EXPECT_LT(dy1, y + opened->LineHeight()) << what;
        EXPECT_EQ(hx0, dx0 - r) << what;
        EXPECT_EQ(hy0, dy0 - r) << what;
        EXPECT_EQ(hx1, dx1 + r) << what;
        EXPECT_EQ(hy1, dy1 + r) << what;
    }
}

TEST_F(GhostscriptRenderTest, ACentredOrRightAlignedNumberRendersAgainstItsAnchor)
{
    EpsRecipe recipe = Pages().front().second;
    recipe.width = 600;
    const std::string source = dir.File("wide.eps");
    WriteFile(source, BuildEps(recipe).bytes);
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(200);
    doc.AssignPaths(120, {source}); // "121", three digits
    LogFont font = doc.m_numbering.m_numberFont;
    font.lfHeight = NumberFontHeight(doc.m_numbering.m_pointSize, recipe.dpi);
    int error = 0;
    const auto opened = TextFont::Open(font, error);
    ASSERT_TRUE(opened);
    TextCoverage text;
    ASSERT_TRUE(opened->Render("121", text, error));
    const long long anchor = AnchorFromPercent(recipe.width, doc.m_numbering.m_centerX);
    const PgmRaster before = Render(source, recipe.dpi);
    for (NumberAlign align : {NumberAlign::Centre, NumberAlign::Right}) {
        doc.m_numbering.m_numberAlign = align;
        const std::string copy = dir.File(std::string("aligned-") + AlignName(align) + ".eps");
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(StampPage(RequestFor(doc, 120, StampAtPath{}, copy)).messages.empty());
        const PgmRaster after = Render(copy, recipe.dpi);
        long long x0 = recipe.width, x1 = -1;
        for (int y = 0; y < recipe.height; ++y)
            for (int x = 0; x < recipe.width; ++x)
                if (after.At(x, y) == 0 && before.At(x, y) != 0) {
                    x0 = std::min<long long>(x0, x);
                    x1 = std::max<long long>(x1, x);
                }
        ASSERT_EQ(x1 - x0 + 1, text.width) << AlignName(align);
        if (align == NumberAlign::Right)
            EXPECT_EQ(x1 + 1, anchor); // the last dark column ends at the anchor
        else
            EXPECT_EQ(x0 + text.width / 2, anchor);
    }
}

} // namespace
