// SPDX-License-Identifier: MIT
#pragma once

#include "eps/ImageLayout.h"
#include "eps/PageRecord.h"

#include <cstdint>

// The grey level of pixel (x, y) of an image of page's colour kind and decode laid out as layout,
// its data bytes from data index first on in data (0 black, 255 white): grey as it is, RGB by
// its luminance, CMYK by its inks, a bitmap's bits black or white, drawn as the prolog says
// (SampleDecode). The stamp's automatic knockout judges the image under the number by it.
std::uint8_t GreyLevelAt(const unsigned char* data, std::uint64_t first, const ImageLayout& layout, int colorKind,
                         int decode, std::uint64_t x, std::uint64_t y);
