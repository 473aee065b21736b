// SPDX-License-Identifier: MIT
#include "TextTable.h"

#include <algorithm>
#include <cstddef>

namespace {

// Lays out rows of text as columns aligned by terminal cells rather than bytes. AddRow brings each
// row to the number of columns, and Text then measures the headers and cells before padding and
// joining them. The measuring decodes UTF-8 itself and looks each character up in a table of
// double-width ranges.
bool IsWide(char32_t c)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range wide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
    };
    for (const Range& r : wide)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

// Terminal cells the text takes: two for a wide character, one for anything else, including
// each byte that is not part of valid UTF-8.
std::size_t DisplayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells the sequence's length; 0 marks a byte that cannot start one, such as
        // a stray continuation byte.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size()) {
            ++width;
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: for length 3, 0x7F >> 3 is 0x0F. E3 81 82
        // thus decodes to 0x3042, which is wide and counts two cells.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid &= (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Only the lead byte is passed over, so the bytes after it are looked at again and may
        // start a valid character.
        if (!valid) {
            ++width;
            ++i;
            continue;
        }
        width += IsWide(c) ? 2 : 1;
        i += length;
    }
    return width;
}

std::string Padded(const std::string& text, std::size_t width, TextAlign align)
{
    // The min keeps the unsigned subtraction from wrapping when the text is wider than the width.
    const std::size_t room = width - std::min(width, DisplayWidth(text));
    std::size_t before = 0;
    if (align == TextAlign::Right)
        before = room;
    else if (align == TextAlign::Centre)
        before = room / 2;
    return std::string(before, ' ') + text + std::string(room - before, ' ');
}

} // namespace

TextTable::TextTable(std::vector<TextColumn> columns) : m_columns(std::move(columns)) {}

void TextTable::AddRow(std::vector<std::string> cells)
{
    // A row with too many cells is cut as well, which keeps the index into widths in range in
    // Text.
    cells.resize(m_columns.size());
    m_rows.push_back(std::move(cells));
}

std::string TextTable::Text() const
{
    std::vector<std::size_t> widths;
    for (const TextColumn& column : m_columns)
        widths.push_back(DisplayWidth(column.header));
    for (const auto& row : m_rows)
        for (std::size_t k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], DisplayWidth(row[k]));

    std::string out;
    const auto addLine = [&](auto cellOf) {
        std::string text;
        for (std::size_t k = 0; k < m_columns.size(); ++k) {
            if (k > 0)
                text += "  ";
            text += Padded(cellOf(k), widths[k], m_columns[k].align);
        }
        // Trims the padding of the last columns, and with it any spaces a cell itself ends in.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + '\n';
    };
    addLine([&](std::size_t k) { return m_columns[k].header; });
    for (const auto& row : m_rows)
        addLine([&](std::size_t k) { return row[k]; });
    return out;
}
