// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class CFoliotagDoc;
struct PageRow;

// What page index row carries as the run will write it, in the words of the page list's last
// column, the spread preview's caption and the printed list: its number, "ノンブルなし" for a
// page left unnumbered, "なし（…）" with the reason for a file that is copied without its
// number (a missing one says so), or empty for a page whose number would be below 1. described
// is the list's row of the page (DescribeRow).
QString NumberText(const CFoliotagDoc& doc, int row, const PageRow& described);

// Whether NumberText gives a number, which the page then carries.
bool CarriesNumber(const CFoliotagDoc& doc, int row, const PageRow& described);
