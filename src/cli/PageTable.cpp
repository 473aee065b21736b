// SPDX-License-Identifier: MIT
#include "PageTable.h"

#include "framework/ShownText.h"
#include "numbering/Forecast.h"

// Turns rows of the page list into text: column heads with their alignment, cells in the same
// order, and the number a page will carry. PageColumns and PageCells each walk the index list they
// are given, so a caller must hand both the same list for heads and cells to line up. An index
// becomes a subscript with no check here, so it has to come from the range AllColumns gives.
const char* IconName(RowIcon icon)
{
    switch (icon) {
    case RowIconReady:
        return "ready";
    case RowIconRejected:
        return "rejected";
    case RowIconEmpty:
        break;
    }
    return "empty";
}

std::vector<int> AllColumns()
{
    std::vector<int> columns;
    for (int i = 0; i < kColumnCount; ++i)
        columns.push_back(i);
    return columns;
}

std::vector<TextColumn> PageColumns(const std::vector<int>& columns)
{
    std::vector<TextColumn> text;
    for (int column : columns) {
        const ColumnInfo& info = Columns()[static_cast<std::size_t>(column)];
        // Column 0 is tested first, so its own alignment value has no effect; for the others 0
        // gives left, 1 right and any other value centre.
        const TextAlign align = column == 0 || info.alignment == 0 ? TextAlign::Left
                                : info.alignment == 1              ? TextAlign::Right
                                                                   : TextAlign::Centre;
        text.push_back({info.header, align});
    }
    return text;
}

std::vector<std::string> PageCells(const PageRow& row, const std::vector<int>& columns)
{
    std::vector<std::string> cells;
    for (int column : columns)
        cells.push_back(column == 0 ? std::string(IconName(row.icon))
                                    : ShownText(row.cells[static_cast<std::size_t>(column)]));
    return cells;
}

std::string StampedCell(const CFoliotagDoc& doc, int row)
{
    return ForecastPage(doc, row).numberCell;
}
