// SPDX-License-Identifier: MIT
#include "proof/ProofLayout.h"

#include <gtest/gtest.h>

namespace {

// Checks where a ProofLayout puts the pages of a book on the sheets of a proof. Each test builds
// layouts from a paper, a binding, a number of spreads a sheet, a zoom flag and a page count, and
// compares their answers with a table or with geometry. Inside and Overlap serve the last test,
// which gathers the boxes that Place gives for one sheet and holds them against the sheet and each
// other.
bool Inside(const Box& inner, const Box& outer)
{
    // The slack of 1e-9 lets a box that shares an edge with the sheet pass in spite of rounding.
    return inner.x >= outer.x - 1e-9 && inner.y >= outer.y - 1e-9 && inner.Right() <= outer.Right() + 1e-9 &&
           inner.Bottom() <= outer.Bottom() + 1e-9;
}

bool Overlap(const Box& a, const Box& b)
{
    // Here the slack works the other way: boxes that merely touch do not overlap, as the two pages
    // of a spread do at the middle.
    return a.x < b.Right() - 1e-9 && b.x < a.Right() - 1e-9 && a.y < b.Bottom() - 1e-9 && b.y < a.Bottom() - 1e-9;
}

TEST(ProofLayout, FacingPagesFollowTheBinding)
{
    // Page numbers 1, 2-3, 4-5, ...: a right-bound book has its odd pages on the left.
    struct Case {
        Binding binding;
        int row;
        int spread;
        bool leftHand;
    };
    // Row 0 is a spread of its own and later rows pair up, so the spread is (row + 1) / 2 rounded
    // down: rows 1 and 2 give 1, row 998 gives 499.
    const Case cases[] = {
        {Binding::Right, 0, 0, true},  {Binding::Right, 1, 1, false}, {Binding::Right, 2, 1, true},
        {Binding::Right, 3, 2, false}, {Binding::Right, 4, 2, true},  {Binding::Left, 0, 0, false},
        {Binding::Left, 1, 1, true},   {Binding::Left, 2, 1, false},  {Binding::Left, 998, 499, false},
    };
    for (const Case& c : cases) {
        const ProofLayout layout(Paper::A4, c.binding, 1, false, 999);
        EXPECT_EQ(ProofLayout::SpreadOf(c.row), c.spread) << c.row;
        EXPECT_EQ(layout.LeftHand(c.row), c.leftHand) << c.row;
        const PagePlace place = layout.Place(c.row);
        EXPECT_EQ(place.sheet, c.spread);
        EXPECT_EQ(place.leftHand, c.leftHand);
        // The two pages of a spread meet at the middle of the sheet (one spread a sheet).
        const double middle = layout.SheetWidth() / 2;
        EXPECT_NEAR(c.leftHand ? place.page.Right() : place.page.x, middle, 1e-9) << c.row;
    }
}

TEST(ProofLayout, SheetCountsAndPaper)
{
    struct Case {
        Paper paper;
        int spreads;
        int pages;
        int sheets;
    };
    // A spread count of 0 leaves the number to the paper. A part-filled sheet counts as a whole
    // one: 5 pages make 3 spreads, which at two a sheet need 2 sheets.
    const Case cases[] = {
        {Paper::A4, 0, 999, 125}, // 500 spreads, four to a sheet
        {Paper::A3, 0, 999, 63},  // eight to a sheet
        {Paper::A4, 1, 4, 3},     // 1, 2-3, 4
        {Paper::A4, 2, 5, 2},     // 1, 2-3, 4-5
        {Paper::A4, 3, 0, 0},
    };
    for (const Case& c : cases) {
        const ProofLayout layout(c.paper, Binding::Right, c.spreads, false, c.pages);
        EXPECT_EQ(layout.SheetCount(), c.sheets) << c.pages;
    }
    // Both papers lie landscape: 841.89 points are 297 mm, the long side of A4 and the short side
    // of A3.
    EXPECT_NEAR(ProofLayout(Paper::A4, Binding::Right, 0, false, 4).SheetWidth(), 841.89, 0.01);
    EXPECT_NEAR(ProofLayout(Paper::A3, Binding::Right, 0, false, 4).SheetHeight(), 841.89, 0.01);
}

TEST(ProofLayout, EverythingLiesOnItsSheetWithoutOverlapping)
{
    for (Paper paper : {Paper::A4, Paper::A3})
        for (bool zoom : {false, true})
            for (int spreads = 1; spreads <= 12; ++spreads) {
                const ProofLayout layout(paper, Binding::Left, spreads, zoom, 60);
                const Box sheet{0, 0, layout.SheetWidth(), layout.SheetHeight()};
                std::vector<Box> boxes;
                for (int row = 0; row < 60; ++row) {
                    const PagePlace place = layout.Place(row);
                    // Sheet 1, the second, is full at every setting: with 12 spreads a sheet it
                    // holds spreads 12 to 23, which are rows 23 to 46 of the 60.
                    if (place.sheet != 1)
                        continue;
                    SCOPED_TRACE(testing::Message() << "spreads " << spreads << " zoom " << zoom << " row " << row);
                    EXPECT_TRUE(Inside(place.page, sheet));
                    EXPECT_TRUE(Inside(place.label, sheet));
                    EXPECT_GT(place.page.width, 20.0);
                    EXPECT_NEAR(place.page.height / place.page.width, 297.0 / 210.0, 1e-9);
                    boxes.push_back(place.page);
                    boxes.push_back(place.label);
                    if (zoom) {
                        EXPECT_TRUE(Inside(place.zoom, sheet));
                        // The enlarged number lies on the outer side of its page.
                        EXPECT_TRUE(place.leftHand ? place.zoom.Right() <= place.page.x + 1e-9
                                                   : place.zoom.x >= place.page.Right() - 1e-9);
                        boxes.push_back(place.zoom);
                    } else {
                        EXPECT_EQ(place.zoom.width, 0.0);
                    }
                }
                for (std::size_t a = 0; a < boxes.size(); ++a)
                    for (std::size_t b = a + 1; b < boxes.size(); ++b)
                        EXPECT_FALSE(Overlap(boxes[a], boxes[b]))
                            << "spreads " << spreads << " boxes " << a << " " << b;
            }
}

} // namespace
