// SPDX-License-Identifier: MIT
#include "numbering/StampedNumber.h"

#include <cstdint>

// Turns zero-based page rows into page numbers from the arguments alone. Both number functions add
// in 64 bits and check the range before narrowing to int, so a row near INT32_MAX gives no wrapped
// number.
std::optional<int> StampedNumber(const PageRecord& page, const NumberingSettings& settings, int row)
{
    if (page.m_unnumbered)
        return std::nullopt;
    const long long number = static_cast<long long>(row) + 1 + settings.m_numberOffset;
    if (number < 1 || number > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(number);
}

bool IsCover(int row, int pageCount)
{
    // With 10 pages, rows 0, 1, 8 and 9 pass.
    return row < 2 || row >= pageCount - 2;
}

std::optional<int> HiddenNumber(const PageRecord& page, const NumberingSettings& settings, int row, int pageCount)
{
    if (!settings.m_hidden || page.m_sourcePath.empty() || row < 0)
        return std::nullopt;
    // Covers follow the visible number: a cover left without one shows no number at all.
    if (page.m_unnumbered && IsCover(row, pageCount))
        return std::nullopt;
    const long long number = static_cast<long long>(row) + 1 + settings.m_numberOffset;
    // With an offset of -5, row 2 gives -2 and falls back to 3.
    if (number < 1 || number > INT32_MAX)
        return row + 1;
    return static_cast<int>(number);
}
