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

// The layout of an image whose data starts at dataStart in a file of fileSize bytes.
GreyImageLayout LayOutGreyImage(int width, int height, int padChannels, int blockSize, std::uint64_t dataStart,
                                std::uint64_t fileSize);

// Offset just past the line that holds the first "%ImageData:" of the bytes (its line end, CR
// LF counted whole, included), or nothing when there is no such comment. No image data can
// start before it: the header is all text.
std::optional<std::uint64_t> ImageDataLineEnd(const unsigned char* data, std::size_t size);
