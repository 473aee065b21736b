// SPDX-License-Identifier: MIT
#include "eps/ImageLayout.h"

#include "eps/ScanPrimitives.h"

bool GreyLayoutSupported(int width, int height, int padChannels, int blockSize)
{
    if (width <= 0 || height <= 0 || padChannels < 0)
        return false;
    return blockSize == width || padChannels == 0 || blockSize == 1;
}

GreyImageLayout LayOutGreyImage(int width, int height, int padChannels, int blockSize, std::uint64_t dataStart,
                                std::uint64_t fileSize)
{
    GreyImageLayout layout;
    layout.dataStart = dataStart;
    if (!GreyLayoutSupported(width, height, padChannels, blockSize))
        return layout;
    const auto W = static_cast<std::uint64_t>(width), H = static_cast<std::uint64_t>(height);
    const std::uint64_t bytesPerPixel = static_cast<std::uint64_t>(padChannels) + 1;
    const bool lineInterleaved = blockSize == width || padChannels == 0;
    layout.sampleStep = lineInterleaved ? 1 : bytesPerPixel;
    std::uint64_t imageBytes = 0;
    // Both layouts give each row (1 + P) * W bytes.
    if (__builtin_mul_overflow(bytesPerPixel, W, &layout.rowStride) ||
        __builtin_mul_overflow(layout.rowStride, H, &imageBytes) ||
        __builtin_add_overflow(dataStart, imageBytes, &layout.end)) {
        layout.fit = GreyImageLayout::Fit::PastEnd;
        layout.end = UINT64_MAX;
        return layout;
    }
    layout.fit = layout.end <= fileSize ? GreyImageLayout::Fit::Inside : GreyImageLayout::Fit::PastEnd;
    return layout;
}

std::optional<std::uint64_t> ImageDataLineEnd(const unsigned char* data, std::size_t size)
{
    const unsigned char* found = FindBytes(data, "%ImageData:", static_cast<std::ptrdiff_t>(size));
    if (found == nullptr)
        return std::nullopt;
    const unsigned char* end = data + size;
    const unsigned char* p = found;
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    if (p < end && *p == '\r')
        ++p;
    if (p < end && *p == '\n')
        ++p;
    return static_cast<std::uint64_t>(p - data);
}
