// SPDX-License-Identifier: MIT
#pragma once

#include "eps/ImageLayout.h"
#include "numbering/NumberMask.h"

#include <array>
#include <cstdint>

// What the compositing makes of a pixel under the number (StampRole): ink where the digits are,
// paper where the halo is, the other way round for a mask knocked out. Which samples each role
// writes depends on the page's colour kind and on how its samples are drawn (SampleDecode); this
// is the one place that knows.

// The sample a role writes into colour channel c (0 for grey and bitmap): grey and RGB black
// ink on white paper; CMYK ink 100 % K with no C, M or Y, paper without ink; a bitmap's ink the
// bit that draws black, its paper the other (1 or 0 here, a bit value). An inverted decode
// writes each the other way round.
std::uint8_t RoleSample(StampRole role, int colorKind, int decode, int channel);

// The samples of both roles for every channel of such a page.
struct RoleSamples {
    std::array<std::uint8_t, 4> ink{}, paper{};
};
RoleSamples SamplesOf(int colorKind, int decode);

// The mask composited into an image's data bytes: under a digit each colour channel of the
// pixel gets the ink's sample, under the halo the paper's (the roles swapped when the mask is
// knocked out: white digits on a dark halo); pad channels and every other pixel
// keep theirs. data[0] is data byte first of the layout; the pixels x0 <= x < x1 of the rows
// y0 <= y < y1 (all inside the image) are visited and must lie in data.
void CompositeSamples(const NumberMask& mask, const ImageLayout& layout, const RoleSamples& roles, unsigned char* data,
                      std::uint64_t first, long long x0, long long x1, long long y0, long long y1);
