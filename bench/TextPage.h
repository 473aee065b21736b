// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// A text page: white paper, lines of black text whose edges hold the other grey levels; seed
// makes each page of a plan differ.
inline std::uint8_t TextPixel(int x, int y, int seed)
{
    if ((y / 48) % 2 == 0 || x < 150 || x > 2330)
        return 255;
    const unsigned h = static_cast<unsigned>(x * 7919 + y * 104729 + seed) * 2654435761u >> 24;
    return h < 150 ? 255 : h < 243 ? 12 : static_cast<std::uint8_t>(2 + (h * 37) % 250);
}
