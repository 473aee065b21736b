// SPDX-License-Identifier: MIT
// The placement arithmetic: without a trim the anchors of the whole image as they always were;
// with one, percentages of the trimmed page from its top-left corner, and the hidden number's
// gutter from the trim's spine edge.
#include "numbering/TrimFrame.h"
#include "eps/PageRecord.h"
#include "numbering/stamp/Stamp.h"
#include "settings/NumberingSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

PageRecord Page(int width, int height, int dpi)
{
    PageRecord page;
    page.m_widthPixels = width;
    page.m_heightPixels = height;
    page.m_dpi = dpi;
    return page;
}

NumberingSettings Placed(std::int32_t mode)
{
    NumberingSettings s;
    s.m_placementMode = mode;
    s.m_leftX = 15, s.m_centerX = 50, s.m_rightX = 85, s.m_vertY = 87;
    return s;
}

} // namespace

TEST(TrimFrame, WithoutATrimTheAnchorIsTheWholeImagesAsBefore)
{
    for (const std::int32_t mode : {0, 1, -1})
        for (const int width : {250, 1999, 2480, 2976})
            for (int row = 0; row < 2; ++row) {
                NumberingSettings s = Placed(mode);
                // What only the preflight reads moves nothing.
                s.m_bleed = 3, s.m_safeMargin = 3, s.m_minDpi = 350, s.m_bindingStyle = BindingStyle::Saddle;
                const PageRecord page = Page(width, 3508, 350);
                const NumberAnchor anchor = NumberAnchorOf(page, s, row);
                EXPECT_EQ(anchor.x, AnchorFromPercent(width, PlacementPercent(s, row))) << width;
                EXPECT_EQ(anchor.y, AnchorFromPercent(3508, 87.0f)) << width;
                EXPECT_FALSE(TrimOf(page, s));
            }
}

TEST(TrimFrame, WithATrimPositionsAndTheGutterAreOfTheTrimmedPage)
{
    struct Case {
        float trimW, trimH, bleed;
        int width, height, dpi;
        long long left, trimWidth, trimHeight;
    };
    // A4 at 350 dpi: 2894 x 4094 pixels, 3 mm of bleed 41 pixels; B5 at 600 dpi with 5 mm.
    const Case cases[] = {
        {210, 297, 3, 2976, 4175, 350, 41, 2894, 4093},
        {182, 257, 5, 4535, 6307, 600, 118, 4299, 6071},
        {210, 297, 0, 2894, 4093, 350, 0, 2894, 4093},
    };
    for (const Case& c : cases) {
        NumberingSettings s = Placed(1);
        s.m_trimWidth = c.trimW, s.m_trimHeight = c.trimH, s.m_bleed = c.bleed;
        s.m_hiddenGutter = 3.0f;
        const PageRecord page = Page(c.width, c.height, c.dpi);
        const auto trim = TrimOf(page, s);
        ASSERT_TRUE(trim);
        EXPECT_EQ(trim->left, c.left);
        EXPECT_EQ(trim->top, c.left);
        EXPECT_EQ(trim->width, c.trimWidth);
        EXPECT_EQ(trim->height, c.trimHeight);
        const long long gutter = std::llround(3.0 / 25.4 * c.dpi);
        // Row 0 (page 1) uses the left position and, bound on the right, has its spine on the right.
        EXPECT_EQ(NumberAnchorOf(page, s, 0).x, c.left + std::llround(static_cast<double>(c.trimWidth) * 15.0 / 100.0));
        EXPECT_EQ(NumberAnchorOf(page, s, 1).x, c.left + std::llround(static_cast<double>(c.trimWidth) * 85.0 / 100.0));
        EXPECT_EQ(NumberAnchorOf(page, s, 0).y,
                  c.left + std::llround(static_cast<double>(c.trimHeight) * 87.0 / 100.0));
        EXPECT_EQ(HiddenColumnLeft(page, s, 0, 20), c.left + c.trimWidth - gutter - 20);
        EXPECT_EQ(HiddenColumnLeft(page, s, 1, 20), c.left + gutter);
        EXPECT_EQ(HiddenCentre(page, s), c.left + c.trimHeight / 2 + (c.trimHeight % 2 != 0 ? 1 : 0));
    }
    // A page without a resolution has no trim to measure on: the whole image's anchors.
    NumberingSettings s = Placed(0);
    s.m_trimWidth = 210, s.m_trimHeight = 297;
    EXPECT_FALSE(TrimOf(Page(2480, 3508, -1), s));
}
