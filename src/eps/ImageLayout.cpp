// SPDX-License-Identifier: MIT
#include "eps/ImageLayout.h"

#include "eps/ScanPrimitives.h"

// Decides which image shapes can be addressed and works out the strides that lead to a sample's
// byte. ImageLayoutSupported is the gate, LayOutImage computes strides and total size and compares
// them with the bytes available, and the grey functions wrap both for 8-bit, one-channel images,
// with LayOutGreyImage adding the data's offset in the file.
bool GreyLayoutSupported(int width, int height, int padChannels, int blockSize)
{
    return ImageLayoutSupported({width, height, 8, 1, padChannels, blockSize});
}

bool ImageLayoutSupported(const ImageShape& shape)
{
    // Positive sizes also keep the later casts to unsigned from wrapping.
    if (shape.width <= 0 || shape.height <= 0 || shape.padChannels < 0)
        return false;
    // Bitmap rows are padded to whole bytes: a width of 17 needs (17 - 1) / 8 + 1 = 3.
    if (shape.bits == 1)
        return shape.channels == 1 && shape.padChannels == 0 && shape.blockSize == (shape.width - 1) / 8 + 1;
    if (shape.bits != 8 || (shape.channels != 1 && shape.channels != 3 && shape.channels != 4))
        return false;
    // With one byte a pixel both arrangements are the same, so any block size will do.
    const bool oneByte = shape.channels == 1 && shape.padChannels == 0;
    return shape.blockSize == shape.width || shape.blockSize == 1 || oneByte;
}

ImageLayout LayOutImage(const ImageShape& shape, std::uint64_t dataBytes)
{
    ImageLayout layout;
    if (!ImageLayoutSupported(shape))
        return layout;
    layout.channels = shape.channels;
    layout.bits = shape.bits;
    const auto W = static_cast<std::uint64_t>(shape.width), H = static_cast<std::uint64_t>(shape.height);
    const std::uint64_t bytesPerPixel =
        static_cast<std::uint64_t>(shape.channels) + static_cast<std::uint64_t>(shape.padChannels);
    bool overflow = false;
    if (shape.bits == 1) {
        layout.rowStride = static_cast<std::uint64_t>(shape.blockSize);
    } else {
        // Both layouts give each row (C + P) * W bytes.
        overflow = __builtin_mul_overflow(bytesPerPixel, W, &layout.rowStride);
        // At width 100 with 3 channels and 1 pad, a block size of 100 puts a pixel's channels 100
        // bytes apart and its neighbour 1 byte on; a block size of 1 gives 1 and 4. The row is 400
        // bytes either way.
        const bool lineInterleaved = shape.blockSize == shape.width || bytesPerPixel == 1;
        layout.pixelStep = lineInterleaved ? 1 : bytesPerPixel;
        layout.channelStep = lineInterleaved ? W : 1;
    }
    // A size beyond 64 bits cannot fit in the data; UINT64_MAX marks it for LayOutGreyImage.
    if (overflow || __builtin_mul_overflow(layout.rowStride, H, &layout.imageBytes)) {
        layout.fit = GreyImageLayout::Fit::PastEnd;
        layout.imageBytes = UINT64_MAX;
        return layout;
    }
    layout.fit = layout.imageBytes <= dataBytes ? GreyImageLayout::Fit::Inside : GreyImageLayout::Fit::PastEnd;
    return layout;
}

GreyImageLayout LayOutGreyImage(int width, int height, int padChannels, int blockSize, std::uint64_t dataStart,
                                std::uint64_t fileSize)
{
    GreyImageLayout layout;
    layout.dataStart = dataStart;
    // A start past the file's end counts as no data instead of wrapping to a huge size.
    const ImageLayout image =
        LayOutImage({width, height, 8, 1, padChannels, blockSize}, fileSize > dataStart ? fileSize - dataStart : 0);
    layout.fit = image.fit;
    if (!image.Supported())
        return layout;
    layout.rowStride = image.rowStride;
    layout.sampleStep = image.pixelStep;
    // The marker is tested first, then the sum, which may overflow by itself.
    if (image.imageBytes == UINT64_MAX || __builtin_add_overflow(dataStart, image.imageBytes, &layout.end)) {
        layout.fit = GreyImageLayout::Fit::PastEnd;
        layout.end = UINT64_MAX;
    }
    return layout;
}

std::optional<std::uint64_t> ImageDataLineEnd(const unsigned char* data, std::size_t size)
{
    const unsigned char* found = FindBytes(data, "%ImageData:", static_cast<std::ptrdiff_t>(size));
    if (found == nullptr)
        return std::nullopt;
    const unsigned char* end = data + size;
    const unsigned char* p = found;
    // A line cut off by the end of the data gives size.
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    // CR, LF and CR LF each count as one line end, so a blank line after it is not swallowed.
    if (p < end && *p == '\r')
        ++p;
    if (p < end && *p == '\n')
        ++p;
    return static_cast<std::uint64_t>(p - data);
}
