// SPDX-License-Identifier: MIT
#pragma once

#include "settings/NumberingSettings.h"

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
    // The columns whose value refused the page, in column order (empty for a page it took).
    std::vector<int> rejectingColumns;
    // Why the grey samples cannot be found, when the image data's layout refused the page.
    std::string layoutRefusal;
    // What else in the header refused the page (the samples' bit depth, a missing data keyword).
    std::vector<std::string> imageRefusals;
    // Why the file could not be read, when it could not: no column then says anything of it.
    std::string readRefusal;
    // Why the stored path names no file here (PageRecord::m_pathNote).
    std::string pathRefusal;
};

// The row of page index row under the plan's choice of formats (grey pages only, or every
// format the stamp rewrites in place). Pure: the record is not changed.
PageRow DescribeRow(int row, const PageRecord& page, PageFormats formats = PageFormats::Grey);

// Whether the stamp writes into a page of this colour kind, bit depth and encoding under the
// choice of formats; the layout and the decode are checked apart.
bool StampedColour(int colorKind, PageFormats formats);
bool StampedEncoding(int encoding, PageFormats formats);
// Whether the encoding's data may change length when the number is drawn (ASCII85, JPEG): the
// copy is then written anew with its counts (eps/LengthCounts.h).
bool LengthChangingEncoding(int encoding);
bool StampedDepth(int colorKind, int bits, PageFormats formats);

// Why the page cannot be numbered, in the list's words, one reason each: "header: cell" of each
// refusing column, then the image layout when no sample can be found in it, then the header's
// other refusals; only the read failure for a file that could not be read. Empty for a page the
// list took or one without a file. A path that names no file here is the one reason given: the
// unknown columns follow from it.
std::vector<std::string> RejectionReasons(const PageRow& row);

// The reasons joined by separator.
std::string RejectionReason(const PageRow& row, const std::string& separator = "、");

struct ColumnInfo {
    const char* header;
    int width;
    int alignment; // 0 left, 1 right, 2 centre
};
const std::array<ColumnInfo, kColumnCount>& Columns();
