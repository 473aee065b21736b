// SPDX-License-Identifier: MIT
#pragma once

#include "numbering/NumberMask.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// A JPEG (DCT) image changed in the transform domain, as lossless JPEG tools change one: its
// quantised coefficients are read as they are, only the 8x8 blocks under the pixels drawn on are
// decoded (with the file's quantisation tables), changed and transformed and quantised again,
// and the stream is written again with the file's sampling, quantisation and Huffman tables,
// scans and markers, so every other block keeps its coefficients exactly.

// The samples a pixel under the number gets, one for each colour channel as the page's
// PostScript reads them from DCTDecode (grey 1, RGB 3, CMYK 4); false for a pixel left as it is.
using PixelTarget = std::function<bool(long long x, long long y, std::uint8_t* samples)>;

// A block of one component: its column and row among the component's blocks.
struct DctBlock {
    int component = 0, column = 0, row = 0;
    bool operator==(const DctBlock&) const = default;
};

class DctPage {
public:
    // The coefficients of the stream (bytes past its end are not read).
    explicit DctPage(std::span<const unsigned char> jpeg);
    ~DctPage();
    DctPage(const DctPage&) = delete;
    DctPage& operator=(const DctPage&) = delete;

    // Why the stream cannot be changed, in the list's words; empty when it can.
    const std::string& Refusal() const { return m_refusal; }
    int Width() const;
    int Height() const;
    // The colour channels the PostScript gets: 1, 3 or 4.
    int Channels() const;
    // The bytes of the source stream through its end (EOI).
    std::uint64_t StreamBytes() const;

    // The samples of pixel (x, y) as decoded from its blocks (chroma taken from the nearest
    // sample), each channel as the PostScript reads it.
    void Samples(long long x, long long y, std::uint8_t* samples);

    // Draws target's samples into the pixels of area it gives them for: the blocks that hold
    // those pixels are changed by what the drawing changes (a chroma sample by the mean over the
    // pixels it covers), every other block is left as it is.
    void Draw(const PixelRect& area, const PixelTarget& target);
    // The blocks Draw changed.
    const std::vector<DctBlock>& Changed() const { return m_changed; }

    // The stream written again; empty, with why, when libjpeg refused it.
    std::vector<unsigned char> Write(std::string& why);

    // libjpeg's structures, known to the source file only.
    struct State;

private:
    std::unique_ptr<State> m_state;
    std::string m_refusal;
    std::vector<DctBlock> m_changed;
};

// The quantised coefficients of every block of a stream, component by component, row by row
// (64 a block, in natural order); empty when libjpeg cannot read it. For checking a stream.
struct DctCoefficients {
    struct Component {
        int columns = 0, rows = 0, h = 1, v = 1;
        std::vector<std::int16_t> values;
    };
    std::vector<Component> components;
    int maxH = 1, maxV = 1;
};
DctCoefficients ReadDctCoefficients(std::span<const unsigned char> jpeg);

// The pixels of a stream as the PostScript's DCTDecode gives them (grey, RGB or CMYK, channels
// of a pixel one after the other, row by row); empty when libjpeg cannot read the stream whole
// or it has another number of channels.
std::vector<unsigned char> DecodeDctPixels(std::span<const unsigned char> jpeg, int channels);
