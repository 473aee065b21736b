// SPDX-License-Identifier: MIT
#include "numbering/DecodedImage.h"

#include "eps/Ascii85.h"
#include "eps/ImageRows.h"
#include "eps/PageRecord.h"
#include "numbering/DctStamp.h"

std::optional<std::vector<unsigned char>> DecodedImage(const PageRecord& page, std::span<const unsigned char> data)
{
    const ImageLayout layout = PageImageLayout(page);
    if (!layout.Supported())
        return std::nullopt;
    const bool jpeg = page.m_encoding >= EncodingJpegLow && page.m_encoding <= EncodingJpegMaximum;
    std::vector<unsigned char> bytes;
    // A JPEG stream starts with its SOI marker; anything else is ASCII85 text.
    if (jpeg && data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        bytes.assign(data.begin(), data.end());
    } else {
        auto decoded = DecodeAscii85(data);
        if (!decoded)
            return std::nullopt;
        bytes = std::move(decoded->bytes);
    }
    // DCTDecode gives the channels of a pixel one after the other, as a block size of 1 lays them.
    if (jpeg && layout.channels > 1 && layout.pixelStep != static_cast<std::uint64_t>(layout.channels))
        return std::nullopt;
    if (jpeg)
        bytes = DecodeDctPixels(bytes, layout.channels);
    if (bytes.size() < layout.imageBytes)
        return std::nullopt;
    return bytes;
}
