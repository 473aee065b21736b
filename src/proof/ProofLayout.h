// SPDX-License-Identifier: MIT
#pragma once

// Where each page of a plan lies on the sheets of a proof: two facing pages to a spread, the
// spreads in a grid on landscape sheets. Positions are in points from the sheet's top-left
// corner, y growing downward.

#include "settings/NumberingSettings.h"

enum class Paper { A4, A3 };

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    double Right() const { return x + width; }
    double Bottom() const { return y + height; }
};

struct PagePlace {
    int sheet = 0;
    bool leftHand = false; // the left page of its spread
    Box page;              // the page's frame; its picture is fitted inside, against the spine
    Box label;             // the lines under the frame
    Box zoom;              // the enlarged number, on the outer side (empty without zoom)
};

class ProofLayout {
public:
    // spreadsPerSheet 0 takes the paper's default.
    ProofLayout(Paper paper, Binding binding, int spreadsPerSheet, bool zoom, int pageCount);

    static int DefaultSpreads(Paper paper);

    double SheetWidth() const { return m_sheetWidth; }
    double SheetHeight() const { return m_sheetHeight; }
    int SheetCount() const;
    int SpreadsPerSheet() const { return m_spreads; }
    Binding GetBinding() const { return m_binding; }
    Box Title() const;

    // The spread of page index row: the first page stands alone, then 2-3, 4-5, ...
    static int SpreadOf(int row) { return (row + 1) / 2; }
    // Right-bound books open to the left, so their odd pages lie on the left-hand side;
    // left-bound books have them on the right.
    bool LeftHand(int row) const;
    PagePlace Place(int row) const;

private:
    Binding m_binding;
    bool m_zoom;
    int m_pageCount;
    int m_spreads;
    double m_sheetWidth, m_sheetHeight;
    int m_columns = 1, m_rows = 1;
    double m_pageWidth = 0, m_pageHeight = 0, m_zoomWidth = 0;
    double m_cellWidth = 0, m_cellHeight = 0;
};
