// SPDX-License-Identifier: MIT
#pragma once

#include "eps/ImageLayout.h"
#include "eps/PageRecord.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The page's image as grey levels, one byte a pixel row by row (0 black, 255 white), whatever its
// format: grey as it is, RGB by its luminance, CMYK by its inks, a bitmap's bits black or white,
// binary or ASCII hex data, drawn as the prolog says (SampleDecode). For the previews and the
// proof sheet, which show every format the stamp writes. Nothing when the samples cannot be found
// in the bytes from dataStart on (an unsupported layout, data cut short).
std::optional<std::vector<std::uint8_t>> GreyPlane(std::span<const unsigned char> bytes, const PageRecord& page,
                                                   std::uint64_t dataStart);

// The grey level GreyPlane gives pixel (x, y) of an image of page's colour kind and decode laid out
// as layout, its data bytes from data index first on in data.
std::uint8_t GreyLevelAt(const unsigned char* data, std::uint64_t first, const ImageLayout& layout, int colorKind,
                         int decode, std::uint64_t x, std::uint64_t y);
