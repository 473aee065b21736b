// SPDX-License-Identifier: MIT
#include "proof/Raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Shrinks images by averaging blocks of samples, holding only the current row of sums and the
// result. The constructor fixes the result's size through FitInside, which gives a source without
// area no scaling, and where its columns begin. AddRow then adds each source row to the open
// result row, and FinishRow divides the sums into pixels once a source row lies past that result
// row. Take closes what is still open and hands the picture over, so it comes last. AreaAverage
// runs this sequence over an image already in memory.
void FitInside(int width, int height, int maxWidth, int maxHeight, int& fittedWidth, int& fittedHeight)
{
    fittedWidth = std::max(width, 0);
    fittedHeight = std::max(height, 0);
    if (width <= 0 || height <= 0)
        return;
    const double scale =
        std::min({1.0, static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height});
    // Rounding may reach 0 for a very flat source: 1000 x 2 into 100 x 100 has scale 0.1 and
    // height 0.2, which the lower bound lifts to 1.
    fittedWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, width);
    fittedHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, height);
}

AreaReducer::AreaReducer(int left, int top, int cropWidth, int cropHeight, int maxWidth, int maxHeight, int channels)
    : m_left(left), m_top(top), m_cropWidth(std::max(cropWidth, 0)), m_cropHeight(std::max(cropHeight, 0)),
      m_channels(channels == 3 ? 3 : 1)
{
    m_out.channels = m_channels;
    if (m_cropWidth == 0 || m_cropHeight == 0)
        return;
    FitInside(m_cropWidth, m_cropHeight, maxWidth, maxHeight, m_out.width, m_out.height);
    m_out.pixels.resize(static_cast<std::size_t>(m_out.width) * static_cast<std::size_t>(m_out.height) *
                        static_cast<std::size_t>(m_channels));
    // One entry more than there are columns, so the last column has an end too. A part 10 wide
    // reduced to 4 starts at 0, 2, 5, 7 and ends at 10; since the result is never wider than the
    // part, no column is empty.
    m_columnStart.resize(static_cast<std::size_t>(m_out.width) + 1);
    for (int i = 0; i <= m_out.width; ++i)
        m_columnStart[static_cast<std::size_t>(i)] =
            static_cast<int>(static_cast<long long>(i) * m_cropWidth / m_out.width);
    m_narrow.assign(static_cast<std::size_t>(m_cropWidth) * static_cast<std::size_t>(m_channels), 0u);
    m_rowEnd = static_cast<int>(static_cast<long long>(1) * m_cropHeight / m_out.height);
}

void AreaReducer::Spill()
{
    // The wide sums are allocated at the first spill only; FinishRow zeroes them afterwards, so
    // later spills can add to them directly.
    if (m_sums.empty())
        m_sums.assign(m_narrow.size(), 0u);
    for (std::size_t x = 0; x < m_narrow.size(); ++x)
        m_sums[x] += m_narrow[x];
    std::fill(m_narrow.begin(), m_narrow.end(), std::uint16_t{0});
    m_pending = 0;
    m_spilled = true;
}

void AreaReducer::FinishRow()
{
    // Once a result row has spilled, its latest source rows may still be in the narrow sums; they
    // must join the wide ones before the division.
    if (m_spilled)
        Spill();
    const auto channels = static_cast<std::size_t>(m_channels);
    std::uint8_t* target =
        m_out.pixels.data() + static_cast<std::size_t>(m_row) * static_cast<std::size_t>(m_out.width) * channels;
    auto finish = [&](const auto& sums) {
        for (int i = 0; i < m_out.width; ++i) {
            const int x0 = m_columnStart[static_cast<std::size_t>(i)];
            const int x1 = m_columnStart[static_cast<std::size_t>(i) + 1];
            const std::uint64_t count = static_cast<std::uint64_t>(m_rowsSummed) * static_cast<std::uint64_t>(x1 - x0);
            for (std::size_t c = 0; c < channels; ++c) {
                std::uint64_t total = 0;
                for (int x = x0; x < x1; ++x)
                    total += sums[static_cast<std::size_t>(x) * channels + c];
                // Adding half the count rounds to nearest: a total of 5 over 2 samples gives 3.
                // The count is 0 only when no source row arrived for this result row, which then
                // comes out white.
                target[static_cast<std::size_t>(i) * channels + c] =
                    count == 0 ? std::uint8_t{255} : static_cast<std::uint8_t>((total + count / 2) / count);
            }
        }
    };
    if (m_spilled) {
        finish(m_sums);
        std::fill(m_sums.begin(), m_sums.end(), 0u);
    } else {
        finish(m_narrow);
        std::fill(m_narrow.begin(), m_narrow.end(), std::uint16_t{0});
    }
    m_pending = 0;
    m_spilled = false;
    m_rowsSummed = 0;
    ++m_row;
    m_rowEnd = static_cast<int>(static_cast<long long>(m_row + 1) * m_cropHeight / m_out.height);
}

void AreaReducer::AddRow(int y, const std::uint8_t* row, std::size_t sampleStep)
{
    const int at = y - m_top;
    if (m_out.Empty() || at < 0 || at >= m_cropHeight || m_row >= m_out.height)
        return;
    // Closes every result row that ends at or before this source row, including ones that received
    // nothing after a gap. With 10 rows reduced to 4 the ends are 2, 5, 7 and 10, so row 5 closes
    // the second.
    while (at >= m_rowEnd && m_row < m_out.height)
        FinishRow();
    // The sums and the row never overlap: told so, the compiler adds many samples at once.
    const std::uint8_t* __restrict first = row + static_cast<std::size_t>(m_left) * sampleStep;
    std::uint16_t* __restrict sums = m_narrow.data();
    const int count = m_cropWidth;
    if (m_channels == 3) {
        for (int x = 0; x < count; ++x)
            for (int c = 0; c < 3; ++c)
                sums[3 * x + c] = static_cast<std::uint16_t>(
                    sums[3 * x + c] + first[static_cast<std::size_t>(x) * sampleStep + static_cast<std::size_t>(c)]);
    } else if (sampleStep == 1)
        for (int x = 0; x < count; ++x)
            sums[x] = static_cast<std::uint16_t>(sums[x] + first[x]);
    else
        for (int x = 0; x < count; ++x)
            sums[x] = static_cast<std::uint16_t>(sums[x] + first[static_cast<std::size_t>(x) * sampleStep]);
    ++m_rowsSummed;
    if (++m_pending == 257)
        Spill();
}

Raster AreaReducer::Take()
{
    // The last result row is still open here, as no later source row came to close it. The pixels
    // are moved out, so a reducer serves for one picture.
    while (!m_out.Empty() && m_row < m_out.height)
        FinishRow();
    return std::move(m_out);
}

Raster AreaAverage(const std::uint8_t* data, std::size_t rowStride, std::size_t sampleStep, int left, int top,
                   int cropWidth, int cropHeight, int maxWidth, int maxHeight)
{
    AreaReducer reducer(left, top, cropWidth, cropHeight, maxWidth, maxHeight);
    for (int y = top; y < top + cropHeight; ++y)
        reducer.AddRow(y, data + static_cast<std::size_t>(y) * rowStride, sampleStep);
    return reducer.Take();
}
