// SPDX-License-Identifier: MIT
// Hidden gutter numbers as a PostScript interpreter shows them: Ghostscript renders the numbered
// copies one device pixel per image pixel, and the small vertical number must stand at the
// spine edge the binding and the page's parity give, inside the page, on pages with and without
// a visible number, never on a cover left unnumbered; on a dark page, with auto knockout, as
// white digits on a dark halo.
#include "support/EpsBuilder.h"
#include "support/PgmRaster.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 600, kHeight = 900, kDpi = 300;
// 3 mm at 300 dpi, to the nearest pixel.
const int kGutter = static_cast<int>(std::lround(3.0 / 25.4 * kDpi));
// Columns near each edge where only a hidden number can be.
constexpr int kEdgeBand = 120;

// Where a rendered copy differs from its source's rendering, with the digits' and the halo's
// boxes (digits dark, halo light; knocked out the other way round).
struct Marks {
    int ink = 0, paper = 0, other = 0;
    int ix0 = kWidth, iy0 = kHeight, ix1 = -1, iy1 = -1; // the digits' box
    int px0 = kWidth, py0 = kHeight, px1 = -1, py1 = -1; // the halo's box
};

Marks MarksIn(const PgmRaster& before, const PgmRaster& after, int x0, int x1, bool knockedOut = false)
{
    Marks m;
    for (int y = 0; y < after.height; ++y)
        for (int x = x0; x < x1; ++x) {
            const int v = after.At(x, y);
            if (v == before.At(x, y))
                continue;
            const bool ink = v == (knockedOut ? 255 : 0);
            const bool paper = v == (knockedOut ? 0 : 255);
            if (ink) {
                ++m.ink;
                m.ix0 = std::min(m.ix0, x), m.iy0 = std::min(m.iy0, y);
                m.ix1 = std::max(m.ix1, x), m.iy1 = std::max(m.iy1, y);
            } else if (paper) {
                ++m.paper;
                m.px0 = std::min(m.px0, x), m.py0 = std::min(m.py0, y);
                m.px1 = std::max(m.px1, x), m.py1 = std::max(m.py1, y);
            } else {
                ++m.other;
            }
        }
    return m;
}

class HiddenNumberRender : public ::testing::Test {
protected:
    TempDir dir;
    std::string plan = dir.File("book.dai");
    std::string gs = ProgramOnPath("gs");

    void SetUp() override
    {
        // A missing Ghostscript is an install fault, never a reason to check less.
        ASSERT_FALSE(gs.empty()) << "Ghostscript (gs) is not installed (package ghostscript; scripts/install-deps "
                                    "installs it)";
        fs::create_directory(dir.File("out"));
    }

    void Ok(const std::vector<std::string>& args)
    {
        const ProgramOutcome outcome = RunProgram(FOLIOTAG_CLI, args, dir.Path());
        ASSERT_EQ(outcome.status, 0) << outcome.err;
    }

    PgmRaster Render(const std::string& eps)
    {
        const std::string pgm = dir.File("render.pgm");
        const ProgramOutcome outcome =
            RunProgram(gs,
                       {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=pgmraw",
                        "-r" + std::to_string(kDpi), "-sOutputFile=" + pgm, eps},
                       dir.Path());
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const PgmRaster raster = ParsePgm(ReadFile(pgm));
        EXPECT_EQ(raster.width, kWidth);
        EXPECT_EQ(raster.height, kHeight);
        return raster;
    }

    // A 16-page plan with grey files on the given pages (1-based), each of the given level.
    std::vector<std::string> Plan(const std::vector<int>& pages, std::uint8_t level = 230)
    {
        Ok({"new", plan, "--pages", "16"});
        EpsRecipe recipe;
        recipe.width = kWidth;
        recipe.height = kHeight;
        recipe.dpi = kDpi;
        recipe.pixel = [level](int, int) { return level; };
        std::vector<std::string> sources;
        for (int page : pages) {
            sources.push_back(dir.File("page" + std::to_string(page) + ".eps"));
            WriteFile(sources.back(), BuildEps(recipe).bytes);
            Ok({"assign", plan, "--page", std::to_string(page), sources.back()});
        }
        return sources;
    }

    std::string Output(int page)
    {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d.eps", page);
        return dir.File("out/") + name;
    }
};

TEST_F(HiddenNumberRender, OddAndEvenPagesCarryTheHiddenNumberAtTheirSpineEdgeForBothBindings)
{
    for (const char* binding : {"right", "left"}) {
        const auto sources = Plan({11, 12});
        Ok({"numbering", plan, "--binding", binding, "--hidden", "on", "--quiet"});
        Ok({"run", plan, "--folder", dir.File("out")});
        for (int page : {11, 12}) {
            const std::string what = std::string(binding) + " binding, page " + std::to_string(page);
            const PgmRaster before = Render(sources[static_cast<std::size_t>(page - 11)]);
            const PgmRaster after = Render(Output(page));
            // 右綴じ: odd pages at the right edge, even at the left; 左綴じ the other way round.
            const bool right = (page % 2 == 1) == (std::string(binding) == "right");
            const Marks spine =
                right ? MarksIn(before, after, kWidth - kEdgeBand, kWidth) : MarksIn(before, after, 0, kEdgeBand);
            const Marks far =
                right ? MarksIn(before, after, 0, kEdgeBand) : MarksIn(before, after, kWidth - kEdgeBand, kWidth);
            EXPECT_EQ(far.ink + far.paper + far.other, 0) << what;
            EXPECT_EQ(spine.other, 0) << what;
            ASSERT_GT(spine.ink, 20) << what;
            EXPECT_GT(spine.paper, spine.ink) << what;
            // Two digits stacked: a tall, narrow column, kGutter pixels inside the spine edge.
            const int width = spine.ix1 - spine.ix0 + 1, height = spine.iy1 - spine.iy0 + 1;
            EXPECT_GT(height, 2 * width) << what;
            EXPECT_LT(width, 20) << what; // 5 pt at 300 dpi is 21 pixels an em
            if (right)
                EXPECT_EQ(spine.ix1, kWidth - 1 - kGutter) << what;
            else
                EXPECT_EQ(spine.ix0, kGutter) << what;
            // Centred at half the height, halo included, all inside the page.
            EXPECT_NEAR((spine.iy0 + spine.iy1) / 2.0, kHeight / 2.0, 3.0) << what;
            EXPECT_GE(spine.px0, 0) << what;
            EXPECT_LT(spine.px1, kWidth) << what;
            // The visible number is where it always was, in the middle columns.
            EXPECT_GT(MarksIn(before, after, kEdgeBand, kWidth - kEdgeBand).ink, 50) << what;
        }
        fs::remove(plan);
    }
}

TEST_F(HiddenNumberRender, AnUnnumberedPageCarriesOnlyTheHiddenNumberAndCoversFollowTheirVisibleOne)
{
    const auto sources = Plan({1, 2, 11, 15, 16});
    Ok({"numbering", plan, "--hidden", "on", "--unnumbered", "11", "--covers", "--quiet"});
    Ok({"run", plan, "--folder", dir.File("out")});
    // Page 11: the hidden number at its right edge (odd page, bound on the right), nothing else.
    const PgmRaster before = Render(sources[2]);
    const PgmRaster after = Render(Output(11));
    EXPECT_GT(MarksIn(before, after, kWidth - kEdgeBand, kWidth).ink, 20);
    const Marks rest = MarksIn(before, after, 0, kWidth - kEdgeBand);
    EXPECT_EQ(rest.ink + rest.paper + rest.other, 0);
    // The covers, left unnumbered with --covers, are copied as they are.
    const std::vector<int> covers{1, 2, 15, 16};
    for (std::size_t i = 0; i < covers.size(); ++i)
        EXPECT_EQ(ReadFile(Output(covers[i])), ReadFile(sources[i < 2 ? i : i + 1])) << "cover page " << covers[i];

    // Numbered again, a cover carries both numbers.
    Ok({"numbering", plan, "--numbered", "1", "--quiet"});
    Ok({"run", plan, "--folder", dir.File("out")});
    const PgmRaster cover = Render(Output(1));
    const PgmRaster source = Render(sources[0]);
    EXPECT_GT(MarksIn(source, cover, kWidth - kEdgeBand, kWidth).ink, 5);
    EXPECT_GT(MarksIn(source, cover, kEdgeBand, kWidth - kEdgeBand).ink, 50);
    // What the run wrote is what verify expects.
    const ProgramOutcome verified = RunProgram(FOLIOTAG_CLI, {"verify", plan, "--folder", dir.File("out")}, dir.Path());
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
}

TEST_F(HiddenNumberRender, ADarkPageWithAutoKnockoutShowsWhiteDigitsWithADarkHalo)
{
    Plan({11}, 25);
    EpsRecipe light;
    light.width = kWidth;
    light.height = kHeight;
    light.dpi = kDpi;
    light.pixel = [](int, int) { return std::uint8_t{230}; };
    const std::string lightSource = dir.File("light.eps");
    WriteFile(lightSource, BuildEps(light).bytes);
    Ok({"assign", plan, "--page", "12", lightSource});
    Ok({"numbering", plan, "--hidden", "on", "--knockout", "auto", "--quiet"});
    Ok({"run", plan, "--folder", dir.File("out")});

    const PgmRaster before = Render(dir.File("page11.eps"));
    const PgmRaster after = Render(Output(11));
    for (const auto& [what, x0, x1] :
         {std::tuple{"visible", kEdgeBand, kWidth - kEdgeBand}, std::tuple{"hidden", kWidth - kEdgeBand, kWidth}}) {
        const Marks m = MarksIn(before, after, x0, x1, true);
        EXPECT_EQ(m.other, 0) << what;
        ASSERT_GT(m.ink, 10) << what;      // white digits
        EXPECT_GT(m.paper, m.ink) << what; // on a dark halo around them
        EXPECT_LT(m.px0, m.ix0) << what;
        EXPECT_LT(m.py0, m.iy0) << what;
        EXPECT_GT(m.px1, m.ix1) << what;
        EXPECT_GT(m.py1, m.iy1) << what;
    }
    // The light page keeps black digits on a white halo.
    const PgmRaster lightAfter = Render(Output(12));
    const Marks normal = MarksIn(Render(lightSource), lightAfter, 0, kWidth);
    EXPECT_EQ(normal.other, 0);
    EXPECT_GT(normal.ink, 50);
}

TEST_F(HiddenNumberRender, APlanWithTheNewSettingsSetBackWritesAndStampsExactlyAsBefore)
{
    Plan({3, 11});
    const std::string original = ReadFile(plan);
    Ok({"run", plan, "--folder", dir.File("out")});
    const std::string page3 = ReadFile(Output(3)), page11 = ReadFile(Output(11));
    Ok({"numbering", plan, "--binding", "left", "--hidden", "on", "--hidden-size", "7", "--hidden-gutter", "4",
        "--hidden-y", "20", "--knockout", "always", "--quiet"});
    EXPECT_NE(ReadFile(plan), original);
    Ok({"numbering", plan, "--binding", "right", "--hidden", "off", "--hidden-size", "5", "--hidden-gutter", "3",
        "--hidden-y", "50", "--knockout", "never", "--quiet"});
    EXPECT_EQ(ReadFile(plan), original);
    fs::remove_all(dir.File("out"));
    fs::create_directory(dir.File("out"));
    Ok({"run", plan, "--folder", dir.File("out")});
    EXPECT_EQ(ReadFile(Output(3)), page3);
    EXPECT_EQ(ReadFile(Output(11)), page11);
}

} // namespace
