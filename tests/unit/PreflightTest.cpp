// SPDX-License-Identifier: MIT
// The preflight's look at the image under the digits: a dark page warned of, the same page with
// knockout not; a file that turned into a pipe, or was cut short, since it was analysed is read
// without waiting and gives no warning of its darkness.
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "numbering/TextRasteriser.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

bool Warns(const PageForecast& forecast, const std::string& key)
{
    return std::any_of(forecast.preflight.begin(), forecast.preflight.end(),
                       [&](const PreflightWarning& w) { return key == w.key; });
}

} // namespace

TEST(Preflight, TheImageUnderTheDigitsIsReadOnlyFromTheFileItWas)
{
    TempDir dir;
    EpsRecipe recipe;
    recipe.width = 400;
    recipe.height = 500;
    recipe.dpi = 300;
    recipe.pixel = [](int, int) { return std::uint8_t{30}; };
    const std::string path = dir.File("dark.eps");
    const std::string bytes = BuildEps(recipe).bytes;
    WriteFile(path, bytes);
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    doc.AssignPaths(0, {path});
    ASSERT_EQ(ForecastPage(doc, 0).result, ForecastResult::Numbered);
    EXPECT_TRUE(ForecastPage(doc, 0).preflight.empty()); // asked for only
    EXPECT_TRUE(Warns(ForecastPage(doc, 0, WithPreflight::Yes), "darkUnderNumber"));
    doc.m_numbering.m_knockout = Knockout::Auto;
    EXPECT_FALSE(Warns(ForecastPage(doc, 0, WithPreflight::Yes), "darkUnderNumber"));
    doc.m_numbering.m_knockout = Knockout::Never;

    // Cut short after the analysis: the image is not all there.
    WriteFile(path, bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(Warns(ForecastPage(doc, 0, WithPreflight::Yes), "darkUnderNumber"));
    // A pipe in its place, which no one writes: read without waiting.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(Warns(ForecastPage(doc, 0, WithPreflight::Yes), "darkUnderNumber"));
}

TEST(Preflight, TheInkBoxIsTheBoxOfTheRenderedText)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    for (const int height : {-12, -58, -68, -140})
        for (const int escapement : {0, 900})
            for (const bool underline : {false, true}) {
                LogFont font = doc.m_numbering.m_numberFont;
                font.lfHeight = height;
                font.lfEscapement = escapement;
                font.lfUnderline = underline ? 1 : 0;
                int error = 0;
                const TextFont* text = TextFont::Shared(font, error);
                ASSERT_NE(text, nullptr) << error;
                for (const char* number : {"1", "7", "10", "123", "888", "999"}) {
                    TextCoverage drawn, box;
                    ASSERT_TRUE(text->Render(number, drawn, error));
                    ASSERT_TRUE(text->InkBox(number, box, error));
                    EXPECT_EQ(box.left, drawn.left) << number << " at " << height;
                    EXPECT_EQ(box.top, drawn.top) << number << " at " << height;
                    EXPECT_EQ(box.width, drawn.width) << number << " at " << height;
                    EXPECT_EQ(box.height, drawn.height) << number << " at " << height;
                    EXPECT_TRUE(box.covered.empty());
                }
            }
}
