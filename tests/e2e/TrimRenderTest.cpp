// SPDX-License-Identifier: MIT
// Numbers placed on the trimmed page, as Ghostscript shows them: pages of several trims, bleeds
// and resolutions rendered one device pixel per image pixel, the digits' distance from the trim
// measured in the render against what the plan says; without a trim, the settings only the
// preflight reads change no byte of what the run writes.
#include "support/EpsBuilder.h"
#include "support/PgmRaster.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

long long Px(double mm, int dpi)
{
    return std::llround(mm / 25.4 * dpi);
}

// The digits' box (pixels turned black that were not) within columns x0 to x1.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
};

Box InkIn(const PgmRaster& before, const PgmRaster& after, int x0, int x1)
{
    Box box;
    for (int y = 0; y < after.height; ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, after.width); ++x)
            if (after.At(x, y) == 0 && before.At(x, y) != 0) {
                box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
                ++box.count;
            }
    return box;
}

class TrimRender : public ProgramTest {
protected:
    std::string gs = ProgramOnPath("gs");

    void SetUp() override
    {
        // A missing Ghostscript is an install fault, never a reason to check less.
        ASSERT_FALSE(gs.empty()) << "Ghostscript (gs) is not installed (package ghostscript; scripts/install-deps "
                                    "installs it)";
    }

    // The render with the image's rows only: a bounding box rounded up to whole points adds
    // rows above the image, which are cut off here.
    PgmRaster Render(const std::string& eps, int dpi, int width, int height)
    {
        const std::string pgm = eps + ".pgm";
        const ProgramOutcome outcome =
            RunProgram(gs,
                       {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=pgmraw",
                        "-r" + std::to_string(dpi), "-sOutputFile=" + pgm, eps},
                       dir.Path());
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const PgmRaster raster = ParsePgm(ReadFile(pgm));
        EXPECT_GE(raster.width, width);
        EXPECT_GE(raster.height, height);
        PgmRaster image{width, height, {}};
        for (int y = 0; y < height; ++y)
            image.pixels += raster.pixels.substr(static_cast<std::size_t>(y + raster.height - height) *
                                                     static_cast<std::size_t>(raster.width),
                                                 static_cast<std::size_t>(width));
        return image;
    }
};

struct Case {
    const char* trim;
    double width, height, bleed;
    int dpi;
};

} // namespace

TEST_F(TrimRender, PositionsAndTheGutterAreMeasuredFromTheTrimToThePixel)
{
    // Sizes whose scale line gives back the resolution exactly (the analysis truncates it).
    // Odd pages (left position) and even ones (right position) aligned outside, so the digits'
    // outer edge stands at the anchor; hidden numbers at the spine of a book bound on the right.
    const std::string settings = dir.File("place.non");
    WriteFile(settings, "[position]\r\nMODE=1\r\nY=50\r\nLX=10\r\nCX=50\r\nRX=90\r\n[font]\r\nPointSize=200\r\n");
    const Case cases[] = {
        {"60x100", 60, 100, 3, 72},
        {"50x80", 50, 80, 3, 144},
        {"40x60", 40, 60, 5, 288},
        {"B6", 128, 182, 5, 72},
    };
    for (const Case& c : cases) {
        // The same trim with its bleed and without: the digits move by the bleed and no more.
        std::optional<int> topWithout;
        for (const double bleed : {0.0, c.bleed}) {
            const std::string what =
                std::string(c.trim) + " at " + std::to_string(c.dpi) + " dpi, bleed " + std::to_string(bleed);
            const int W = static_cast<int>(Px(c.width + 2 * bleed, c.dpi));
            const int H = static_cast<int>(Px(c.height + 2 * bleed, c.dpi));
            const long long b = Px(bleed, c.dpi), trimW = Px(c.width, c.dpi);
            const std::string folder = dir.File("out" + std::to_string(static_cast<int>(bleed)));
            fs::remove_all(folder);
            fs::create_directory(folder);
            const std::string plan = dir.File("trim.dai");
            fs::remove(plan);
            Ok({"new", plan, "--pages", "4"});
            Ok({"settings", "load", plan, settings});
            Ok({"numbering", plan, "--trim", c.trim, "--bleed", std::to_string(bleed), "--align", "outside", "--hidden",
                "on", "--quiet"});
            EpsRecipe recipe;
            recipe.width = W;
            recipe.height = H;
            recipe.dpi = c.dpi;
            recipe.pixel = [](int, int) { return std::uint8_t{200}; };
            const std::string source = Eps("page.eps", recipe);
            Ok({"assign", plan, "--page", "1", source});
            Ok({"assign", plan, "--page", "2", source});
            Ok({"run", plan, "--folder", folder, "--quiet"});
            const PgmRaster before = Render(source, c.dpi, W, H);
            const long long band = Px(12, c.dpi); // the hidden number stands within 12 mm of the spine
            // Page 1: the digits' left edge at 10 % of the trimmed width from the trim; the
            // hidden number the gutter (3 mm) in from the trim's right edge.
            const PgmRaster odd = Render(folder + "/P001.eps", c.dpi, W, H);
            const Box visible = InkIn(before, odd, static_cast<int>(b), static_cast<int>(W - b - band));
            ASSERT_GT(visible.count, 10) << what;
            EXPECT_EQ(visible.x0 - b, std::llround(static_cast<double>(trimW) * 10.0 / 100.0)) << what;
            const Box hidden = InkIn(before, odd, static_cast<int>(W - b - band), W);
            ASSERT_GT(hidden.count, 3) << what;
            EXPECT_EQ(b + trimW - 1 - hidden.x1, Px(3, c.dpi)) << what;
            // Page 2: the digits' right edge at 90 %; the hidden number at the trim's left edge.
            const PgmRaster even = Render(folder + "/P002.eps", c.dpi, W, H);
            const Box right = InkIn(before, even, static_cast<int>(b + band), W);
            ASSERT_GT(right.count, 10) << what;
            EXPECT_EQ(right.x1 + 1 - b, std::llround(static_cast<double>(trimW) * 90.0 / 100.0)) << what;
            const Box spine = InkIn(before, even, 0, static_cast<int>(b + band));
            ASSERT_GT(spine.count, 3) << what;
            EXPECT_EQ(spine.x0 - b, Px(3, c.dpi)) << what;
            // Vertically the line stands at 50 % of the trimmed height: the bleed moves it down
            // by exactly the bleed.
            if (!topWithout)
                topWithout = visible.y0;
            else
                EXPECT_EQ(visible.y0 - *topWithout, b) << what;
        }
    }
}

TEST_F(TrimRender, WithoutATrimThePreflightSettingsChangeNoByteOfTheRun)
{
    const std::string plan = dir.File("plain.dai");
    Ok({"new", plan, "--pages", "4"});
    EpsRecipe recipe;
    recipe.width = 400;
    recipe.height = 500;
    recipe.dpi = 300;
    Ok({"assign", plan, "--page", "1", Eps("a.eps", recipe)});
    Ok({"assign", plan, "--page", "2", Eps("b.eps", recipe)});
    Ok({"numbering", plan, "--hidden", "on", "--hidden-size", "8", "--quiet"});
    fs::create_directory(dir.File("before"));
    fs::create_directory(dir.File("after"));
    Ok({"run", plan, "--folder", dir.File("before"), "--quiet"});
    Ok({"numbering", plan, "--bleed", "3", "--safe-margin", "3", "--binding-style", "saddle", "--min-dpi", "350",
        "--quiet"});
    Ok({"run", plan, "--folder", dir.File("after"), "--quiet"});
    for (const char* name : {"P001.eps", "P002.eps"})
        EXPECT_EQ(ReadFile(dir.File("after/") + name), ReadFile(dir.File("before/") + name)) << name;
    // A trim moves the numbers: the run writes other bytes.
    fs::create_directory(dir.File("trimmed"));
    Ok({"numbering", plan, "--trim", "30x38", "--quiet"});
    Ok({"run", plan, "--folder", dir.File("trimmed"), "--quiet"});
    EXPECT_NE(ReadFile(dir.File("trimmed/P001.eps")), ReadFile(dir.File("before/P001.eps")));
}
