// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string>
#include <vector>

class CFoliotagDoc;
struct PageRecord;

enum RowIcon { RowIconEmpty = 0, RowIconReady = 1, RowIconRejected = 2 };

constexpr int kColumnCount = 11;

// What the page list shows for one page: the icon and the eleven cell texts (column 0 has
// none), and whether the page can be numbered.
struct PageRow {
    RowIcon icon = RowIconEmpty;
    std::array<std::string, kColumnCount> cells;
    bool processable = false;
    // The columns whose cell made the page one that cannot be numbered, in column order.
    std::vector<int> rejectingColumns;
    // The image's samples lie in a layout the stamp cannot find them in (no column says so).
    bool layoutUnsupported = false;
};

// The row of page index row. Pure: the record is not changed.
PageRow DescribeRow(int row, const PageRecord& page);

// Why the page cannot be numbered, one line each: "header: cell" of each rejecting column,
// then the image layout when no sample can be found in it.
std::vector<std::string> RejectionReasons(const PageRow& row, const PageRecord& page);

// Describes every page and sets m_processable of each page with a source file, as the list's
// refresh does; a page without a file keeps its flag.
std::vector<PageRow> RefreshRows(CFoliotagDoc& doc);

struct ColumnInfo {
    const char* header;
    int width;
    int alignment; // 0 left, 1 right, 2 centre
};
const std::array<ColumnInfo, kColumnCount>& Columns();
