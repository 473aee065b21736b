// SPDX-License-Identifier: MIT
#include "eps/ImageRows.h"

#include "eps/HexData.h"
#include "eps/SampleDecode.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes asked of the source at a time: small enough that many pages at once cost little.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

// Expects a digit that IsHexDigit has accepted. Setting bit 0x20 folds upper case into lower, so
// "B" (0x42) becomes "b" (0x62) and gives 11.
unsigned HexNibble(unsigned char c)
{
    if (c <= '9')
        return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

} // namespace

int ShownChannels(int colorKind)
{
    return colorKind == ColorRgb || colorKind == ColorCmyk ? 3 : 1;
}

void ShownPixelAt(const unsigned char* data, std::uint64_t first, const ImageLayout& layout, int colorKind, int decode,
                  std::uint64_t x, std::uint64_t y, std::uint8_t* out)
{
    const bool inverted = decode == DecodeInverted && colorKind != ColorGrey;
    auto sample = [&](std::uint64_t c) {
        const unsigned v = data[static_cast<std::size_t>(layout.Byte(x, y, c) - first)];
        return inverted ? 255u - v : v;
    };
    if (colorKind == ColorBitmap) {
        const bool set = (data[static_cast<std::size_t>(layout.Byte(x, y, 0) - first)] & ImageLayout::BitMask(x)) != 0;
        // The comparison works as an exclusive or: a set bit is white normally and black when
        // inverted.
        out[0] = set != inverted ? 255 : 0;
    } else if (colorKind == ColorRgb) {
        for (std::uint64_t c = 0; c < 3; ++c)
            out[c] = static_cast<std::uint8_t>(sample(c));
    } else if (colorKind == ColorCmyk) {
        // Black is added to each ink before the cap: C 100 with K 200 gives 300, capped to 255, so
        // red is 0. Without the cap the unsigned subtraction would wrap.
        const unsigned k = sample(3);
        for (std::uint64_t c = 0; c < 3; ++c)
            out[c] = static_cast<std::uint8_t>(255u - std::min(255u, sample(c) + k));
    } else {
        out[0] = static_cast<std::uint8_t>(sample(0));
    }
}

ImageLayout PageImageLayout(const PageRecord& page)
{
    const int kind = page.m_colorKind;
    const int channels = kind == ColorRgb ? 3 : kind == ColorCmyk ? 4 : 1;
    const ImageShape shape{page.m_widthPixels, page.m_heightPixels, kind == ColorBitmap ? 1 : 8,
                           channels,           page.m_padChannels,  page.m_blockSize};
    // With unlimited room the file's size plays no part here; data that ends early shows up later,
    // when ImageRows::Next gives nullptr.
    return LayOutImage(shape, UINT64_MAX);
}

// The size of m_pixels is computed from m_width and m_channels, so the class must keep declaring
// those two before it.
ImageRows::ImageRows(const PageRecord& page, const ImageLayout& layout, Source source)
    : m_layout(layout), m_colorKind(page.m_colorKind), m_decode(page.m_sampleDecode), m_width(page.m_widthPixels),
      m_height(page.m_heightPixels), m_channels(ShownChannels(page.m_colorKind)),
      m_hex(page.m_encoding == EncodingAscii), m_source(std::move(source)), m_block(kBlockBytes),
      m_data(static_cast<std::size_t>(layout.rowStride)),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_channels))
{
}

// Overwrites the whole block, so it may be called only once m_at has reached m_end.
bool ImageRows::Fill()
{
    m_at = 0;
    m_end = m_source(m_block);
    return m_end > 0;
}

const std::uint8_t* ImageRows::Next()
{
    if (m_row >= m_height || !m_layout.Supported())
        return nullptr;
    std::size_t filled = 0;
    const std::size_t wanted = m_data.size();
    if (m_hex) {
        // Two digits a byte; whatever else stands between them is passed by.
        unsigned high = 0;
        // The pending digit outlives a refill, so a pair split between two blocks still joins: "4"
        // ending one block and "F" opening the next give 0x4F.
        bool half = false;
        while (filled < wanted) {
            if (m_at == m_end && !Fill())
                return nullptr;
            // Stops as soon as the row is full and leaves m_at on the first byte not used, where
            // the next row goes on.
            for (; m_at < m_end && filled < wanted; ++m_at) {
                const unsigned char c = m_block[m_at];
                if (!IsHexDigit(c))
                    continue;
                if (!half) {
                    high = HexNibble(c);
                    half = true;
                } else {
                    m_data[filled++] = static_cast<unsigned char>(high << 4 | HexNibble(c));
                    half = false;
                }
            }
        }
    } else {
        while (filled < wanted) {
            // A row cut short is not shown. Its bytes are already taken from the source, so
            // reading can't resume after this.
            if (m_at == m_end && !Fill())
                return nullptr;
            const std::size_t n = std::min(wanted - filled, m_end - m_at);
            std::memcpy(m_data.data() + filled, m_block.data() + m_at, n);
            filled += n;
            m_at += n;
        }
    }
    const auto y = static_cast<std::uint64_t>(m_row);
    // m_data holds this row alone, while the layout counts from the start of the image; passing
    // the row's first index lets ShownPixelAt subtract the difference.
    const std::uint64_t first = y * m_layout.rowStride;
    const auto channels = static_cast<std::size_t>(m_channels);
    for (int x = 0; x < m_width; ++x)
        ShownPixelAt(m_data.data(), first, m_layout, m_colorKind, m_decode, static_cast<std::uint64_t>(x), y,
                     m_pixels.data() + static_cast<std::size_t>(x) * channels);
    ++m_row;
    return m_pixels.data();
}

ImageRows::Source MemoryRows(std::span<const unsigned char> bytes, std::uint64_t dataStart)
{
    // A start past the end is pulled back to it, so the subtraction below can't wrap and the
    // source gives 0 at once. The lambda keeps its own position but only a view of the bytes,
    // which must outlive it.
    std::uint64_t at = std::min<std::uint64_t>(dataStart, bytes.size());
    return [bytes, at](std::span<unsigned char> buffer) mutable {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes.size() - at));
        std::memcpy(buffer.data(), bytes.data() + at, n);
        at += n;
        return n;
    };
}
