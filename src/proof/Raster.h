// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture of one byte per channel, row by row: 1 channel grey, 3 RGB.
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<std::uint8_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
    std::uint8_t At(int x, int y, int channel = 0) const
    {
        return pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                          static_cast<std::size_t>(channels) +
                      static_cast<std::size_t>(channel)];
    }
};

// The area average of a part of a grey or RGB image, made from its rows as they come, one at a
// time, so that only the result and one row of sums are held, never the image.
class AreaReducer {
public:
    // The part from (left, top) of cropWidth x cropHeight pixels, reduced to at most maxWidth x
    // maxHeight keeping the proportions (never enlarged), of channels (1 or 3) a pixel.
    AreaReducer(int left, int top, int cropWidth, int cropHeight, int maxWidth, int maxHeight, int channels = 1);
    // Row y of the image (counted from its top), channel c of pixel x at row[x * sampleStep + c].
    // Rows come in increasing order; those outside the part are passed over.
    void AddRow(int y, const std::uint8_t* row, std::size_t sampleStep);
    // The result once every row of the part was added; empty for an empty part.
    Raster Take();

private:
    void FinishRow();
    void Spill();

    Raster m_out;
    int m_left, m_top, m_cropWidth, m_cropHeight, m_channels;
    int m_row = 0;    // the result row being summed
    int m_rowEnd = 0; // the first part row past it
    int m_rowsSummed = 0;
    std::vector<int> m_columnStart; // result column i sums part columns [start[i], start[i + 1])
    // Rows are summed in 16 bits, twice as many at once, and spilled into 32 bits before they
    // could overflow (after 257 rows of 255), which only very tall reductions reach.
    std::vector<std::uint16_t> m_narrow;
    std::vector<std::uint32_t> m_sums;
    int m_pending = 0; // rows in m_narrow
    bool m_spilled = false;
};

// Grey samples, (x, y) at data + y * rowStride + x * sampleStep, reduced to at most
// maxWidth x maxHeight keeping the proportions (never enlarged): each pixel of the result is
// the mean of the source pixels whose centres fall in its area, so thin strokes such as digits
// keep their weight as grey instead of vanishing between sampled points. The part from
// (left, top) of cropWidth x cropHeight pixels is taken when given.
Raster AreaAverage(const std::uint8_t* data, std::size_t rowStride, std::size_t sampleStep, int left, int top,
                   int cropWidth, int cropHeight, int maxWidth, int maxHeight);

// The size of width x height fitted into maxWidth x maxHeight, proportions kept, at least 1 x 1,
// never larger than the source.
void FitInside(int width, int height, int maxWidth, int maxHeight, int& fittedWidth, int& fittedHeight);
