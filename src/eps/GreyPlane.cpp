// SPDX-License-Identifier: MIT
#include "eps/GreyPlane.h"

#include "eps/SampleDecode.h"

#include <algorithm>

// Reduces one pixel of decoded image data to a grey level in integer arithmetic. The layout gives
// the sample's data index and first is subtracted from it, so data may hold just part of the
// image. Inversion comes before conversion, and grey pages ignore it.
std::uint8_t GreyLevelAt(const unsigned char* data, std::uint64_t first, const ImageLayout& layout, int colorKind,
                         int decode, std::uint64_t x, std::uint64_t y)
{
    const bool inverted = decode == DecodeInverted && colorKind != ColorGrey;
    auto sample = [&](std::uint64_t c) {
        const unsigned v = data[static_cast<std::size_t>(layout.Byte(x, y, c) - first)];
        return inverted ? 255u - v : v;
    };
    unsigned grey = 0;
    if (colorKind == ColorBitmap) {
        const bool set = (data[static_cast<std::size_t>(layout.Byte(x, y, 0) - first)] & ImageLayout::BitMask(x)) != 0;
        grey = set != inverted ? 255u : 0u;
    } else if (colorKind == ColorRgb) {
        grey = (299u * sample(0) + 587u * sample(1) + 114u * sample(2) + 500u) / 1000u;
    } else if (colorKind == ColorCmyk) {
        // C 100 with K 240 gives 30 + 240 = 270, capped to 255, so grey 0.
        const unsigned ink = (30u * sample(0) + 59u * sample(1) + 11u * sample(2)) / 100u + sample(3);
        grey = 255u - std::min(255u, ink);
    } else {
        grey = sample(0);
    }
    return static_cast<std::uint8_t>(grey);
}
