// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Where the grey samples of an uncompressed 8-bit grey image lie in its file, from the width W,
// the height H, the pad channels P and the block size B of %ImageData:. Each pixel has one grey
// byte and P pad bytes. Line-interleaved (B = W, or any B when P = 0, since without pad bytes
// every block size lays the bytes out alike): each grey row is followed by P pad rows, and
// sample (x, y) is at y * (1 + P) * W + x. Pixel-interleaved (B = 1): the P pad bytes follow
// each grey byte, and sample (x, y) is at (y * W + x) * (1 + P). Nothing else is a layout the
// samples can be found in.
struct GreyImageLayout {
    enum class Fit {
        Unsupported, // no layout, or no pixel: W or H not positive, P negative, another B
        PastEnd,     // the image runs past the end of the file (or past what 64 bits count)
        Inside,      // every byte of the image lies in the file
    };
    Fit fit = Fit::Unsupported;
    std::uint64_t dataStart = 0;
    std::uint64_t rowStride = 0;  // bytes from one grey row to the next
    std::uint64_t sampleStep = 0; // bytes from one grey sample to the next along a row
    std::uint64_t end = 0;        // one past the image's last byte (when not Unsupported)

    bool Supported() const { return fit != Fit::Unsupported; }
    bool Inside() const { return fit == Fit::Inside; }
    // File offset of grey sample (x, y); meaningful for 0 <= x < W, 0 <= y < H of an image inside.
    std::uint64_t Offset(std::uint64_t x, std::uint64_t y) const { return dataStart + y * rowStride + x * sampleStep; }
};

// Whether the samples of such an image can be found at all (the file not considered).
bool GreyLayoutSupported(int width, int height, int padChannels, int blockSize);

// What %ImageData: says of an image's samples: W, H, bits per sample (8, or 1 for a one-bit
// bitmap), the colour channels of a pixel (1 grey or bitmap, 3 RGB, 4 CMYK), the pad channels P
// and the block size B.
struct ImageShape {
    int width = 0, height = 0, bits = 8, channels = 1, padChannels = 0, blockSize = 0;
};

// Where each sample of an image lies among the image's data bytes (as decoded: for ASCII hex
// data each byte is a pair of hex digits, found elsewhere). 8 bits: pixel-interleaved (B = 1)
// puts the C colour samples of a pixel, then its P pad bytes, one after the other; line-
// interleaved (B = W) puts a row of each colour channel in turn, then P pad rows; with one
// channel and no pad every block size lays the bytes out alike. One bit (mode 1, no pad): each
// row is B = ceil(W / 8) bytes, the leftmost pixel in the most significant bit.
struct ImageLayout {
    GreyImageLayout::Fit fit = GreyImageLayout::Fit::Unsupported;
    int channels = 1;
    int bits = 8;
    std::uint64_t rowStride = 0;   // bytes from one row to the next
    std::uint64_t pixelStep = 0;   // bytes from a pixel's sample to its right neighbour's (8 bits)
    std::uint64_t channelStep = 0; // bytes from one channel of a pixel to the next (8 bits)
    std::uint64_t imageBytes = 0;  // the data bytes of the whole image

    bool Supported() const { return fit != GreyImageLayout::Fit::Unsupported; }
    bool Inside() const { return fit == GreyImageLayout::Fit::Inside; }
    // The data byte that holds channel c of pixel (x, y), for x < W, y < H, c < channels.
    std::uint64_t Byte(std::uint64_t x, std::uint64_t y, std::uint64_t c) const
    {
        if (bits == 1)
            return y * rowStride + x / 8;
        return y * rowStride + x * pixelStep + c * channelStep;
    }
    // The bit of that byte (1 bit): 0x80 for the leftmost pixel of each group of eight.
    static std::uint8_t BitMask(std::uint64_t x) { return static_cast<std::uint8_t>(0x80u >> (x % 8)); }
    // The first and one past the last data byte of the pixels x0 <= x < x1 of row y, every channel.
    std::uint64_t RowFirst(std::uint64_t x0, std::uint64_t y) const { return Byte(x0, y, 0); }
    std::uint64_t RowEnd(std::uint64_t x1, std::uint64_t y) const
    {
        return Byte(x1 - 1, y, static_cast<std::uint64_t>(channels) - 1) + 1;
    }
};

// Whether the samples of such an image can be found (the file not considered).
bool ImageLayoutSupported(const ImageShape& shape);

// The layout of an image of that shape whose data has room for dataBytes bytes: Inside when
// the whole image fits.
ImageLayout LayOutImage(const ImageShape& shape, std::uint64_t dataBytes);

// The layout of an image whose data starts at dataStart in a file of fileSize bytes.
GreyImageLayout LayOutGreyImage(int width, int height, int padChannels, int blockSize, std::uint64_t dataStart,
                                std::uint64_t fileSize);

// Offset just past the line that holds the first "%ImageData:" of the bytes (its line end, CR
// LF counted whole, included), or nothing when there is no such comment. No image data can
// start before it: the header is all text.
std::optional<std::uint64_t> ImageDataLineEnd(const unsigned char* data, std::size_t size);
