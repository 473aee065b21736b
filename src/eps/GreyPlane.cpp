// SPDX-License-Identifier: MIT
#include "eps/GreyPlane.h"

#include "eps/HexData.h"
#include "eps/ImageLayout.h"
#include "eps/SampleDecode.h"

#include <algorithm>

// Turns the image samples of a page into one grey byte a pixel. GreyPlane checks the shape, lays
// it out against the bytes available and decodes hex data into a buffer first, so that GreyLevelAt
// reads binary samples in either case. GreyLevelAt relies on those checks, as it does no bounds
// checking of its own.
std::optional<std::vector<std::uint8_t>> GreyPlane(std::span<const unsigned char> bytes, const PageRecord& page,
                                                   std::uint64_t dataStart)
{
    const int kind = page.m_colorKind;
    // Every kind but RGB and CMYK, an undetermined one included, counts as one channel.
    const int channels = kind == ColorRgb ? 3 : kind == ColorCmyk ? 4 : 1;
    const ImageShape shape{page.m_widthPixels, page.m_heightPixels, kind == ColorBitmap ? 1 : 8,
                           channels,           page.m_padChannels,  page.m_blockSize};
    if (dataStart > bytes.size() || !ImageLayoutSupported(shape))
        return std::nullopt;
    const auto rest = bytes.subspan(static_cast<std::size_t>(dataStart));
    const bool hex = page.m_encoding == EncodingAscii;
    // Two digits make a byte, so half the text is the most it can hold. Line breaks lower that,
    // which is why DecodeHex can still fail below.
    const ImageLayout layout = LayOutImage(shape, hex ? rest.size() / 2 : rest.size());
    if (!layout.Inside())
        return std::nullopt;
    std::vector<unsigned char> decoded;
    std::span<const unsigned char> data = rest;
    if (hex) {
        decoded.resize(static_cast<std::size_t>(layout.imageBytes));
        if (!DecodeHex(rest, decoded))
            return std::nullopt;
        data = decoded;
    }
    const auto W = static_cast<std::uint64_t>(page.m_widthPixels), H = static_cast<std::uint64_t>(page.m_heightPixels);
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(W * H));
    for (std::uint64_t y = 0; y < H; ++y)
        for (std::uint64_t x = 0; x < W; ++x)
            plane[static_cast<std::size_t>(y * W + x)] =
                GreyLevelAt(data.data(), 0, layout, kind, page.m_sampleDecode, x, y);
    return plane;
}

std::uint8_t GreyLevelAt(const unsigned char* data, std::uint64_t first, const ImageLayout& layout, int colorKind,
                         int decode, std::uint64_t x, std::uint64_t y)
{
    // Grey samples are never inverted here, whatever decode says.
    const bool inverted = decode == DecodeInverted && colorKind != ColorGrey;
    auto sample = [&](std::uint64_t c) {
        // Layout offsets count from the start of the image data; taking first off lets data hold
        // just a part of it.
        const unsigned v = data[static_cast<std::size_t>(layout.Byte(x, y, c) - first)];
        return inverted ? 255u - v : v;
    };
    unsigned grey = 0;
    if (colorKind == ColorBitmap) {
        const bool set = (data[static_cast<std::size_t>(layout.Byte(x, y, 0) - first)] & ImageLayout::BitMask(x)) != 0;
        grey = set != inverted ? 255u : 0u;
    } else if (colorKind == ColorRgb) {
        // The weights add up to 1000 and the 500 rounds to nearest: pure red, 255, gives 76745 /
        // 1000 = 76.
        grey = (299u * sample(0) + 587u * sample(1) + 114u * sample(2) + 500u) / 1000u;
    } else if (colorKind == ColorCmyk) {
        // Black counts in full on top of the weighted inks, so the sum can reach 510 and is capped
        // below. Cyan 100 with black 50 gives ink 80, grey 175.
        const unsigned ink = (30u * sample(0) + 59u * sample(1) + 11u * sample(2)) / 100u + sample(3);
        grey = 255u - std::min(255u, ink);
    } else {
        grey = sample(0);
    }
    return static_cast<std::uint8_t>(grey);
}
