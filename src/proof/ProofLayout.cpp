// SPDX-License-Identifier: MIT
#include "proof/ProofLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a paper size, a binding and a number of spreads per sheet into positions in points. The
// constructor tries the possible column counts and keeps the grid with the widest page. The other
// methods read that stored grid, and Place derives a page's sheet, cell and boxes from its row by
// arithmetic alone, so rows can be asked for in any order.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kMargin = 24.0;
constexpr double kTitleHeight = 16.0;
constexpr double kGap = 14.0;         // between spreads
constexpr double kLabelHeight = 32.0; // three lines of labels
constexpr double kPageAspect = 297.0 / 210.0;
constexpr double kZoomShare = 0.45; // width of the enlarged number beside a page, of the page's

} // namespace

int ProofLayout::DefaultSpreads(Paper paper)
{
    return paper == Paper::A3 ? 8 : 4;
}

ProofLayout::ProofLayout(Paper paper, Binding binding, int spreadsPerSheet, bool zoom, int pageCount)
    : m_binding(binding), m_zoom(zoom), m_pageCount(std::max(pageCount, 0)),
      m_spreads(spreadsPerSheet > 0 ? spreadsPerSheet : DefaultSpreads(paper))
{
    // Landscape: the long side across.
    m_sheetWidth = (paper == Paper::A3 ? 420.0 : 297.0) * kPointsPerMm;
    m_sheetHeight = (paper == Paper::A3 ? 297.0 : 210.0) * kPointsPerMm;
    const double areaWidth = m_sheetWidth - 2 * kMargin;
    const double areaHeight = m_sheetHeight - 2 * kMargin - kTitleHeight;
    const double zoomShare = m_zoom ? kZoomShare : 0.0;
    // The grid that gives the largest pages.
    for (int columns = 1; columns <= m_spreads; ++columns) {
        // Rounded up, so that a partly filled last row counts: 4 spreads in 3 columns need 2 rows.
        const int rows = (m_spreads + columns - 1) / columns;
        const double cellWidth = (areaWidth - (columns - 1) * kGap) / columns;
        const double cellHeight = (areaHeight - (rows - 1) * kGap) / rows;
        const double pageWidth =
            std::min(cellWidth / (2.0 * (1.0 + zoomShare)), (cellHeight - kLabelHeight) / kPageAspect);
        // On A4 with 4 spreads and no zoom, 1 column gives a page about 64 points wide, 2 give
        // 160, 3 give 128 and 4 give 94, so the grid becomes 2 by 2. Starting from 0 also passes
        // over grids whose gaps and labels leave no room.
        if (pageWidth > m_pageWidth) {
            m_pageWidth = pageWidth;
            m_columns = columns;
            m_rows = rows;
            m_cellWidth = cellWidth;
            m_cellHeight = cellHeight;
        }
    }
    // Keeps the page size positive when no grid had room for a page.
    m_pageWidth = std::max(m_pageWidth, 1.0);
    m_pageHeight = m_pageWidth * kPageAspect;
    m_zoomWidth = m_pageWidth * zoomShare;
}

int ProofLayout::SheetCount() const
{
    if (m_pageCount == 0)
        return 0;
    const int spreads = SpreadOf(m_pageCount - 1) + 1;
    // 10 pages make 6 spreads, as the first page stands alone; at 4 to a sheet that is 2 sheets.
    return (spreads + m_spreads - 1) / m_spreads;
}

Box ProofLayout::Title() const
{
    return {kMargin, kMargin, m_sheetWidth - 2 * kMargin, kTitleHeight};
}

bool ProofLayout::LeftHand(int row) const
{
    const bool odd = (row + 1) % 2 == 1;
    return m_binding == Binding::Right ? odd : !odd;
}

PagePlace ProofLayout::Place(int row) const
{
    PagePlace place;
    const int spread = SpreadOf(row);
    // Row 9 is in spread 5; with 4 spreads to a sheet in 2 columns it lands on sheet 1, column 1,
    // grid row 0.
    place.sheet = spread / m_spreads;
    const int onSheet = spread % m_spreads;
    const int column = onSheet % m_columns, gridRow = onSheet / m_columns;
    const double cellX = kMargin + column * (m_cellWidth + kGap);
    const double cellY = kMargin + kTitleHeight + gridRow * (m_cellHeight + kGap);
    // The spread centred in its cell, the two pages meeting at the spine.
    const double spine = cellX + m_cellWidth / 2;
    const double top = cellY + std::max(0.0, (m_cellHeight - m_pageHeight - kLabelHeight) / 2);
    place.leftHand = LeftHand(row);
    const double pageX = place.leftHand ? spine - m_pageWidth : spine;
    place.page = {pageX, top, m_pageWidth, m_pageHeight};
    place.label = {pageX, top + m_pageHeight + 2, m_pageWidth, kLabelHeight - 2};
    if (m_zoom)
        place.zoom = {place.leftHand ? pageX - m_zoomWidth : pageX + m_pageWidth, top, m_zoomWidth, m_pageHeight};
    return place;
}
