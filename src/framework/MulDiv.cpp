// SPDX-License-Identifier: MIT
#include "framework/MulDiv.h"

#include <cstdint>
#include <limits>

// Divides magnitudes and restores the sign last, which makes halves round away from zero on both
// sides.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t{a} * b;
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t magnitude = product < 0 ? std::uint64_t(-(product + 1)) + 1 : std::uint64_t(product);
    const std::uint64_t divisor = c < 0 ? std::uint64_t(-(std::int64_t{c})) : std::uint64_t(c);
    // For 7 * 1 / -2 this is (7 + 1) / 2 = 4, returned as -4.
    const std::uint64_t rounded = (magnitude + divisor / 2) / divisor;
    if (rounded > std::uint64_t(std::numeric_limits<int>::max()))
        return -1;
    return negative ? -static_cast<int>(rounded) : static_cast<int>(rounded);
}
