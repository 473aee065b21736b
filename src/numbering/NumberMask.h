// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TextCoverage;

constexpr std::uint8_t kMaskNothing = 0;
constexpr std::uint8_t kMaskHalo = 128;
constexpr std::uint8_t kMaskDigit = 255;

// The page number as a mask over part of the image: 0 nothing, 128 halo, 255 digit. Only a
// rectangle is held; every pixel outside it is 0.
struct NumberMask {
    long long left = 0; // image column of the first mask column
    long long top = 0;  // image row of the first mask row
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> levels; // width * height, row by row
    bool knockout = false;            // white digits on a dark halo

    bool Empty() const { return width <= 0 || height <= 0; }
    std::uint8_t At(long long x, long long y) const
    {
        if (x < left || y < top || x >= left + width || y >= top + height)
            return kMaskNothing;
        return levels[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x - left)];
    }
};

// The two parts of a number the compositing draws: the digits (ink) and the halo (paper).
enum class StampRole { Ink, Paper };

// The grey sample a role leaves: black ink on white paper, or the tones swapped for a number
// knocked out of a dark page.
constexpr std::uint8_t GreySample(StampRole role, bool knockout)
{
    const bool dark = (role == StampRole::Ink) != knockout;
    return dark ? 0 : 255;
}

// A rectangle of image pixels, right and bottom exclusive.
struct PixelRect {
    long long left = 0, top = 0, right = 0, bottom = 0;
};

// What drawing the text with its reference point at (x, y) leaves in a mask: first the halo,
// the text drawn at every (x + dx, y + dy) with |dx|, |dy| <= radius (none for radius 0), then
// the digits at (x, y) over it. Equal to those (2r + 1)^2 drawings because they are a square
// dilation of the text's coverage, computed here separably in time and memory of the text's
// box grown by the radius, cut to clip (where the mask is used). false with ENOMEM in error
// when the mask is too large to hold.
[[nodiscard]] bool BuildNumberMask(const TextCoverage& text, long long x, long long y, long long radius,
                                   const PixelRect& clip, NumberMask& mask, int& error);

// The compositing of the mask into the image rows inside the region (left, top, right,
// bottom; right and bottom exclusive): under a halo pixel the image byte becomes the paper's
// sample, under a digit pixel the ink's (GreySample), every other byte is left as it is. Pixel (x, y) of the image is
// the byte at data + (y - dataFirstRow) * rowStride + x * sampleStep: data may hold the image from row dataFirstRow on,
// and rows before it are not visited. Only the part of the region the mask covers is visited.
void CompositeMask(const NumberMask& mask, unsigned char* data, int width, int height, int left, int top, int right,
                   int bottom, std::size_t rowStride, std::size_t sampleStep = 1, long long dataFirstRow = 0);
