// SPDX-License-Identifier: MIT
#include "proof/Raster.h"

#include <algorithm>
#include <cmath>

void FitInside(int width, int height, int maxWidth, int maxHeight, int& fittedWidth, int& fittedHeight)
{
    fittedWidth = std::max(width, 0);
    fittedHeight = std::max(height, 0);
    if (width <= 0 || height <= 0)
        return;
    const double scale =
        std::min({1.0, static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height});
    fittedWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, width);
    fittedHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, height);
}

Raster AreaAverage(const std::uint8_t* data, std::size_t rowStride, std::size_t sampleStep, int left, int top,
                   int cropWidth, int cropHeight, int maxWidth, int maxHeight)
{
    Raster out;
    if (cropWidth <= 0 || cropHeight <= 0)
        return out;
    FitInside(cropWidth, cropHeight, maxWidth, maxHeight, out.width, out.height);
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));

    // Column spans of the result in source columns: [columnStart[i], columnStart[i + 1]).
    std::vector<int> columnStart(static_cast<std::size_t>(out.width) + 1);
    for (int i = 0; i <= out.width; ++i)
        columnStart[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<long long>(i) * cropWidth / out.width);
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(cropWidth));
    for (int j = 0; j < out.height; ++j) {
        const int y0 = static_cast<int>(static_cast<long long>(j) * cropHeight / out.height);
        const int y1 = static_cast<int>(static_cast<long long>(j + 1) * cropHeight / out.height);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row =
                data + static_cast<std::size_t>(top + y) * rowStride + static_cast<std::size_t>(left) * sampleStep;
            if (sampleStep == 1)
                for (int x = 0; x < cropWidth; ++x)
                    sums[static_cast<std::size_t>(x)] += row[x];
            else
                for (int x = 0; x < cropWidth; ++x)
                    sums[static_cast<std::size_t>(x)] += row[static_cast<std::size_t>(x) * sampleStep];
        }
        const auto rowsSummed = static_cast<std::uint64_t>(y1 - y0);
        std::uint8_t* target = out.pixels.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(out.width);
        for (int i = 0; i < out.width; ++i) {
            const int x0 = columnStart[static_cast<std::size_t>(i)], x1 = columnStart[static_cast<std::size_t>(i) + 1];
            std::uint64_t total = 0;
            for (int x = x0; x < x1; ++x)
                total += sums[static_cast<std::size_t>(x)];
            const std::uint64_t count = rowsSummed * static_cast<std::uint64_t>(x1 - x0);
            target[i] = static_cast<std::uint8_t>((total + count / 2) / count);
        }
    }
    return out;
}
