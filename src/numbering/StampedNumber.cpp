// SPDX-License-Identifier: MIT
#include "numbering/StampedNumber.h"

#include <cstdint>

std::optional<int> StampedNumber(const PageRecord& page, const NumberingSettings& settings, int row)
{
    if (page.m_unnumbered)
        return std::nullopt;
    const long long number = static_cast<long long>(row) + 1 + settings.m_numberOffset;
    if (number < 1 || number > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(number);
}
