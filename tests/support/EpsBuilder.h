// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What a generated Photoshop-style EPS page holds. The defaults make a small grey binary page
// that a PostScript interpreter renders: the %ImageData: comment, a " scale" line, the data
// keyword defined in the prolog and again on the line before the image bytes.
struct EpsRecipe {
    int width = 64;
    int height = 48;
    int bitsPerChannel = 8;
    int mode = 1;        // 1 grey, 3 RGB, 4 CMYK
    int padChannels = 0; // field 5: pad rows after every image row
    int blockSize = -1;  // field 6; -1 writes the width. 1 with pad channels on a grey page
                         // interleaves by pixel: each grey byte is followed by its pad bytes
    int encoding = 1;    // field 7: 1 binary, 2 ASCII hex, 3-6 JPEG
    std::string keyword = "beginimage";
    std::string newline = "\r\n";           // line end of the header lines
    std::optional<std::string> dataNewline; // line end after the keyword (default: newline)
    std::optional<std::string> creator = std::string("Adobe Photoshop Version 7.0");
    int dpi = 300;                           // gives the scale line's points
    bool withImageData = true;               // the %ImageData: comment
    bool withScale = true;                   // the " scale" line
    std::optional<std::string> scaleNumbers; // what stands before " scale" (default: from dpi)
    std::optional<int> fanfareXdpi;          // writes "/xdpi N" (for Fanfare creators)
    std::string extraHeader;                 // more comment text before %ImageData:
    bool dosHeader = false;                  // a DOS EPS binary header in front
    // Grey level of pixel (x, y); the default is a light diagonal gradient.
    std::function<std::uint8_t(int x, int y)> pixel;
    // Colour pages (mode 3 or 4) and one-bit bitmaps (mode 1, 1 bit) are written in Photoshop's
    // level 2 grammar: the colour space set with setcolorspace, an image dictionary with its
    // /Decode array (1 0 pairs when inverted, 0 1 otherwise; none when decode is false, which
    // draws with colorimage alone), line-interleaved rows read as multiple data sources, pad
    // rows read and dropped. The stored sample of channel c of pixel (x, y) (for a bitmap the bit
    // of pixel (x, y), 0 or 1); without it, pixel's grey levels in every colour (in K for CMYK),
    // or else a light picture.
    bool invertedDecode = false;
    bool decode = true;
    std::function<std::uint8_t(int x, int y, int c)> sample;
};

struct EpsFile {
    std::string bytes;
    std::size_t dataOffset = 0; // first image byte
    std::size_t rowStride = 0;  // bytes from one grey row to the next
    std::size_t sampleStep = 1; // bytes from one grey sample to the next along a row
};

EpsFile BuildEps(const EpsRecipe& recipe);
// The same page written to path as it is built, for pages too large to hold (no DOS header):
// with hole, its image bytes are left unwritten, a sparse file of zeros (black) that takes no
// disk (grey pages; the others are built whole, then written). The returned file's bytes are
// empty; empty offsets when it could not be written.
EpsFile WriteEps(const std::string& path, const EpsRecipe& recipe, bool hole = false);

// The stored sample of a colour or bitmap recipe (its own function or the default).
std::uint8_t RecipeSample(const EpsRecipe& recipe, int x, int y, int c);

// Grey level of pixel (x, y) of a generated binary grey page.
std::uint8_t PixelAt(const EpsFile& file, int x, int y);
