// SPDX-License-Identifier: MIT
#include "support/ShownPage.h"

#include "eps/ImageRows.h"
#include "eps/PageRecord.h"
#include "numbering/stamp/Stamp.h"

#include <cstring>

// Makes two-coloured test pages and turns a page file's bytes back into pixels, so that a test can
// compare what a page shows. TwoColourPage only fills in a recipe, whose sample function gives
// each channel's value by column. DecodeShownFile needs the file's bytes and a PageRecord that
// already describes them.
EpsRecipe TwoColourPage(int mode, int bits, int encoding, bool byLine, int width, int height)
{
    EpsRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.mode = mode;
    recipe.bitsPerChannel = bits;
    recipe.encoding = encoding;
    recipe.blockSize = bits == 1 || byLine ? -1 : 1;
    recipe.invertedDecode = mode == 4;
    recipe.sample = [mode, bits, width](int x, int, int c) -> std::uint8_t {
        if (bits == 1)
            return 1;
        const bool left = x < width / 2;
        if (mode == 4) {
            // In the left half channel 0 has ink 200 and is stored as 55; the channels without ink
            // are stored as 255.
            const int ink = c == (left ? 0 : 1) ? 200 : 0; // cyan left, magenta right
            return static_cast<std::uint8_t>(255 - ink);
        }
        static const std::uint8_t red[3] = {230, 60, 60}, blue[3] = {60, 60, 230};
        return (left ? red : blue)[c];
    };
    return recipe;
}

ShownImage DecodeShownFile(const std::string& bytes, const PageRecord& page)
{
    ShownImage image;
    const std::size_t at = bytes.rfind(page.m_dataKeyword);
    const ImageLayout layout = PageImageLayout(page);
    // The empty keyword needs its own test, because rfind finds an empty text at the end of the
    // bytes.
    if (page.m_dataKeyword.empty() || at == std::string::npos || !layout.Supported())
        return image;
    const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    ImageRows rows(page, layout, MemoryRows(data, DataStart(data, at, page.m_dataKeyword.size())));
    image.width = page.m_widthPixels;
    image.height = page.m_heightPixels;
    image.channels = rows.Channels();
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.channels);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = rows.Next();
        // Rows running out early give an empty image, not a partly filled one.
        if (row == nullptr)
            return ShownImage{};
        image.pixels.insert(image.pixels.end(), row, row + rowBytes);
    }
    return image;
}
