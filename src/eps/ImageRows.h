// SPDX-License-Identifier: MIT
#pragma once

#include "eps/ImageLayout.h"
#include "eps/PageRecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The colours of a page's image as the screen and the PDF show them, row by row, for the
// previews and the proof sheet, which show every format the stamp writes.

// The channels a shown pixel has: 3 (red, green, blue) for RGB and CMYK, 1 (a grey level) for
// grey and bitmap pages.
int ShownChannels(int colorKind);

// Pixel (x, y) as shown, into out (ShownChannels bytes): RGB as it is, CMYK by a simple
// conversion (red = 255 - min(255, C + K), and so on), grey as it is, a bitmap's bits black or
// white, each drawn as the prolog says (SampleDecode). The image laid out as layout, its data
// bytes from data index first on in data.
void ShownPixelAt(const unsigned char* data, std::uint64_t first, const ImageLayout& layout, int colorKind, int decode,
                  std::uint64_t x, std::uint64_t y, std::uint8_t* out);

// Where the samples of the page's image lie among its data bytes (as decoded), whatever the
// file holds: unsupported when %ImageData: gives no layout the stamp can find.
ImageLayout PageImageLayout(const PageRecord& page);

// The rows of a page's image as shown, decoded one at a time from the data's bytes as they come,
// binary or ASCII hex, so that no more than one row of the image and one block of the file are
// held.
class ImageRows {
public:
    // Puts the next bytes of the data (from the data start on, as they are in the file) into
    // the buffer and gives how many; 0 when there are no more.
    using Source = std::function<std::size_t(std::span<unsigned char> buffer)>;

    // layout: PageImageLayout(page), supported.
    ImageRows(const PageRecord& page, const ImageLayout& layout, Source source);

    int Channels() const { return m_channels; }
    // The next row's pixels (width * Channels() bytes), valid until the next call; nullptr when
    // the data ends before it (or after the last row).
    const std::uint8_t* Next();

private:
    bool Fill();

    ImageLayout m_layout;
    int m_colorKind, m_decode, m_width, m_height, m_channels;
    bool m_hex;
    Source m_source;
    std::vector<unsigned char> m_block; // bytes from the source not yet decoded
    std::size_t m_at = 0, m_end = 0;
    std::vector<unsigned char> m_data;  // one row of data bytes
    std::vector<std::uint8_t> m_pixels; // that row as shown
    int m_row = 0;
};

// The rows of a page's image held in memory as bytes (the data starting at dataStart).
ImageRows::Source MemoryRows(std::span<const unsigned char> bytes, std::uint64_t dataStart);
