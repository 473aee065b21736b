// SPDX-License-Identifier: MIT
// The hidden gutter number's rule (which number, which page, which edge), the tones of the two
// roles with and without knockout, and the stamp's choice of knockout for each number apart.
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "numbering/HiddenMask.h"
#include "numbering/NumberMask.h"
#include "numbering/StampedNumber.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(HiddenNumber, WhichNumberEachPageCarries)
{
    struct Case {
        const char* what;
        int row;
        int offset;
        bool unnumbered;
        bool source;
        bool on;
        std::optional<int> hidden;
    };
    // A plan of 16 pages: rows 0, 1, 14 and 15 are the covers.
    const Case cases[] = {
        {"a body page", 5, 0, false, true, true, 6},
        {"off", 5, 0, false, true, false, std::nullopt},
        {"no file", 5, 0, false, false, true, std::nullopt},
        {"left unnumbered", 5, 0, true, true, true, 6},
        {"from 101", 5, 100, false, true, true, 106},
        {"below the start: its position", 2, -4, false, true, true, 3},
        {"the start page", 4, -4, false, true, true, 1},
        {"a numbered cover", 0, 0, false, true, true, 1},
        {"a cover left unnumbered", 15, 0, true, true, true, std::nullopt},
        {"a cover below the start", 1, -4, false, true, true, 2},
    };
    for (const Case& c : cases) {
        PageRecord page;
        page.m_sourcePath = c.source ? "/jobs/p.eps" : "";
        page.m_unnumbered = c.unnumbered ? 1 : 0;
        NumberingSettings settings;
        settings.m_numberOffset = c.offset;
        settings.m_hidden = c.on;
        EXPECT_EQ(HiddenNumber(page, settings, c.row, 16), c.hidden) << c.what;
    }
    EXPECT_TRUE(IsCover(0, 16) && IsCover(1, 16) && IsCover(14, 16) && IsCover(15, 16));
    EXPECT_FALSE(IsCover(2, 16) || IsCover(13, 16));
}

TEST(HiddenNumber, TheSpineEdgeFollowsTheBindingAndTheParity)
{
    NumberingSettings settings;
    // Rows 0, 2, ... are the odd pages 1, 3, ...
    EXPECT_TRUE(SpineOnRight(settings, 0));
    EXPECT_FALSE(SpineOnRight(settings, 1));
    EXPECT_TRUE(SpineOnRight(settings, 10));
    settings.m_binding = Binding::Left;
    EXPECT_FALSE(SpineOnRight(settings, 0));
    EXPECT_TRUE(SpineOnRight(settings, 1));
}

TEST(HiddenNumber, KnockoutSwapsTheTonesOfInkAndPaper)
{
    EXPECT_EQ(GreySample(StampRole::Ink, false), 0);
    EXPECT_EQ(GreySample(StampRole::Paper, false), 255);
    EXPECT_EQ(GreySample(StampRole::Ink, true), 255);
    EXPECT_EQ(GreySample(StampRole::Paper, true), 0);
}

// A page dark in its lower half, where the visible number stands (87 % down), light above,
// where the hidden number is put (30 %).
class KnockoutTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};
    EpsFile file;

    void SetUp() override
    {
        EpsRecipe recipe;
        recipe.width = 600;
        recipe.height = 900;
        recipe.dpi = 300;
        recipe.pixel = [](int, int y) { return static_cast<std::uint8_t>(y >= 450 ? 30 : 220); };
        file = BuildEps(recipe);
        WriteFile(dir.File("page.eps"), file.bytes);
        doc.SetUpPages(16);
        doc.AssignPaths(10, {dir.File("page.eps")});
        RefreshRows(doc);
        doc.m_numbering.m_hidden = true;
        doc.m_numbering.m_hiddenY = 30.0f;
    }

    // How many samples of the stamped page in the rows from y0 to y1 became 0 and 255.
    std::pair<int, int> Tones(const std::vector<unsigned char>& bytes, int y0, int y1) const
    {
        int black = 0, white = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 600; ++x) {
                const unsigned char v = bytes[file.dataOffset + static_cast<std::size_t>(y) * file.rowStride +
                                              static_cast<std::size_t>(x) * file.sampleStep];
                black += v == 0 ? 1 : 0;
                white += v == 255 ? 1 : 0;
            }
        return {black, white};
    }

    std::vector<unsigned char> Stamped()
    {
        std::vector<unsigned char> bytes(file.bytes.begin(), file.bytes.end());
        EXPECT_TRUE(StampPage(RequestFor(doc, 10, StampInMemory{bytes})).messages.empty());
        return bytes;
    }
};

TEST_F(KnockoutTest, AutoKnocksOutOnlyTheNumberOnTheDarkPart)
{
    struct Case {
        Knockout knockout;
        bool visibleOut, hiddenOut; // white digits on a dark halo
    };
    for (const Case& c :
         {Case{Knockout::Never, false, false}, Case{Knockout::Auto, true, false}, Case{Knockout::Always, true, true}}) {
        doc.m_numbering.m_knockout = c.knockout;
        const std::vector<unsigned char> bytes = Stamped();
        // Digits are fewer than halo pixels: the rarer tone is the digits'.
        const auto [hb, hw] = Tones(bytes, 0, 450);
        const auto [vb, vw] = Tones(bytes, 450, 900);
        ASSERT_GT(hb + hw, 0);
        ASSERT_GT(vb + vw, 0);
        EXPECT_EQ(hw < hb, c.hiddenOut) << KnockoutName(c.knockout);
        EXPECT_EQ(vw < vb, c.visibleOut) << KnockoutName(c.knockout);
    }
}

TEST_F(KnockoutTest, WithEverySettingAtItsDefaultTheStampIsWhatItAlwaysWas)
{
    doc.m_numbering.m_hidden = false;
    const std::vector<unsigned char> plain = Stamped();
    // Settings that only matter with hidden numbers or knockout change nothing while off.
    doc.m_numbering.m_binding = Binding::Left;
    doc.m_numbering.m_hiddenSize = 90;
    doc.m_numbering.m_hiddenGutter = 7.0f;
    EXPECT_EQ(Stamped(), plain);
    // The hidden number only adds its own pixels: the rest is the stamp without it.
    doc.m_numbering.m_hidden = true;
    const std::vector<unsigned char> both = Stamped();
    const auto box = HiddenNumberBox(doc, 10);
    ASSERT_TRUE(box);
    EXPECT_LT(box->right, 601);
    EXPECT_GE(box->left, 0);
    EXPECT_LT(box->left, 300); // page 11 bound on the left: its spine on the left
    std::size_t differing = 0, outside = 0;
    for (std::size_t i = 0; i < both.size(); ++i) {
        if (both[i] == plain[i])
            continue;
        ++differing;
        const std::size_t at = i - file.dataOffset;
        const long long y = static_cast<long long>(at / file.rowStride),
                        x = static_cast<long long>(at % file.rowStride);
        if (x < box->left || x >= box->right || y < box->top || y >= box->bottom)
            ++outside;
    }
    EXPECT_GT(differing, 0u);
    EXPECT_EQ(outside, 0u);
}

} // namespace
