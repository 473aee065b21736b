// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// Where a column's texts stand in their width.
enum class TextAlign { Left, Right, Centre };

struct TextColumn {
    std::string header;
    TextAlign align = TextAlign::Left;
};

// Rows of texts under a header line of the columns' titles, each cell padded to its column's
// widest text in terminal cells (a CJK character takes two, a byte that is no UTF-8 one), two
// spaces between columns, no spaces at the end of a line. A row short of cells gets empty ones.
class TextTable {
public:
    explicit TextTable(std::vector<TextColumn> columns);
    void AddRow(std::vector<std::string> cells);
    // The header line and every row, each ended by a line break.
    std::string Text() const;

private:
    std::vector<TextColumn> m_columns;
    std::vector<std::vector<std::string>> m_rows;
};
