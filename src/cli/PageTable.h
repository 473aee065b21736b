// SPDX-License-Identifier: MIT
#pragma once

#include "TextTable.h"

#include "plan/RowRule.h"

#include <string>
#include <vector>

class CFoliotagDoc;

// "empty", "ready" or "rejected".
const char* IconName(RowIcon icon);

// The eleven column indexes of the page list, in order.
std::vector<int> AllColumns();

// The page list's columns of the given indexes as text columns: the list's titles, aligned as
// the list aligns them, except column 0, the icon's name, which reads best on the left.
std::vector<TextColumn> PageColumns(const std::vector<int>& columns);

// A row's cells of the given columns: the icon's name, and the texts as ShownText shows them (a
// line break in a file name cannot start a row of its own).
std::vector<std::string> PageCells(const PageRow& row, const std::vector<int>& columns);

// The number page index row will carry as a cell: the forecast's ノンブル cell.
std::string StampedCell(const CFoliotagDoc& doc, int row);
