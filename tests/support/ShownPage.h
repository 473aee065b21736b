// SPDX-License-Identifier: MIT
#pragma once

#include "support/EpsBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

struct PageRecord;

// A light page of two colours: its left half red and its right half blue in RGB, cyan and
// magenta inks in CMYK (stored inverted as Photoshop writes them); a bitmap page white. mode 3 RGB,
// 4 CMYK, 1 with bits 1 a bitmap; encoding 1 binary, 2 ASCII hex; pixel- or line-interleaved.
EpsRecipe TwoColourPage(int mode, int bits, int encoding, bool byLine, int width, int height);

// A page's file decoded as shown (ImageRows: RGB for colour pages, grey for the others), every
// row one after the other; empty when its image cannot be found in the bytes.
struct ShownImage {
    int width = 0, height = 0, channels = 1;
    std::vector<std::uint8_t> pixels;
    const std::uint8_t* At(int x, int y) const
    {
        return pixels.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   static_cast<std::size_t>(channels);
    }
};
ShownImage DecodeShownFile(const std::string& bytes, const PageRecord& page);
