// SPDX-License-Identifier: MIT
#include "eps/DataSite.h"

#include "eps/FileSearch.h"
#include "eps/HexData.h"
#include "eps/ImageLayout.h"
#include "eps/PageRecord.h"
#include "eps/ScanPrimitives.h"
#include "framework/BlockReader.h"

#include <algorithm>
#include <cstring>

namespace {

// How far after %ImageData: the "%%BeginBinary" comment is looked for: an ICC profile or an XMP
// packet can come first.
constexpr std::uint64_t kPrologBytes = std::uint64_t{16} << 20;
// How far into the %ImageData: line its end is looked for.
constexpr std::uint64_t kImageDataLineBytes = 4096;
// How far after that comment the keyword is looked for: the next line or two.
constexpr std::uint64_t kAfterMarkerBytes = 4096;

int ChannelsOf(int colorKind)
{
    return colorKind == ColorRgb ? 3 : colorKind == ColorCmyk ? 4 : 1;
}

std::optional<std::uint64_t> KeywordOpeningData(BlockReader& file, const std::string& keyword, std::uint64_t imageData)
{
    const std::uint64_t size = file.End();
    const auto marker = FindInFile(file, "%%BeginBinary", imageData, std::min(size, imageData + kPrologBytes));
    if (marker) {
        const std::uint64_t end = std::min(size, *marker + kAfterMarkerBytes);
        if (const auto found = FindInFile(file, keyword.c_str(), *marker, end))
            return found;
    }
    return FindInFileReverse(file, keyword.c_str(), size);
}

} // namespace

namespace {

// One past the line that starts at from (its line end, CR LF counted whole), as far as
// kImageDataLineBytes go. Read a little at a time: the line is short, and a wide range would make
// the reader load bytes the header does not need.
template <typename Bytes> std::uint64_t LineEnd(Bytes&& range, std::uint64_t from)
{
    constexpr std::uint64_t kStep = 256;
    std::uint64_t at = from;
    while (at < from + kImageDataLineBytes) {
        const auto chunk = range(at, at + kStep + 1);
        if (chunk.empty())
            return at;
        for (std::size_t n = 0; n < chunk.size() && n < kStep; ++n) {
            if (chunk[n] == '\n')
                return at + n + 1;
            if (chunk[n] == '\r')
                return at + n + (n + 1 < chunk.size() && chunk[n + 1] == '\n' ? 2 : 1);
        }
        if (chunk.size() <= kStep)
            return at + chunk.size();
        at += kStep;
    }
    return from + kImageDataLineBytes;
}

} // namespace

namespace {

// HeaderEndIn over bytes read through range(from, to) and searched with find(pattern, from, to).
template <typename Range, typename Find> std::optional<std::uint64_t> HeaderEnd(Range&& range, Find&& find)
{
    const auto found = find("%ImageData:", 0, UINT64_MAX);
    if (!found)
        return std::nullopt;
    const std::uint64_t end = LineEnd(range, *found);
    const auto marker = find("%%BeginBinary", *found, *found + kPrologBytes);
    return marker ? std::max(end, LineEnd(range, *marker)) : end;
}

} // namespace

std::optional<std::uint64_t> HeaderEndIn(BlockReader& file)
{
    return HeaderEnd(
        [&file](std::uint64_t from, std::uint64_t to) { return file.Range(from, std::min(file.End(), to)); },
        [&file](const char* pattern, std::uint64_t from, std::uint64_t to) {
            return FindInFile(file, pattern, from, std::min(file.End(), to));
        });
}

std::optional<std::uint64_t> HeaderEndIn(std::span<const unsigned char> bytes)
{
    const auto range = [bytes](std::uint64_t from, std::uint64_t to) {
        from = std::min<std::uint64_t>(from, bytes.size());
        to = std::min<std::uint64_t>(to, bytes.size());
        return bytes.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    };
    return HeaderEnd(
        range, [&range](const char* pattern, std::uint64_t from, std::uint64_t to) -> std::optional<std::uint64_t> {
            const auto part = range(from, to);
            const unsigned char* at = FindBytes(part.data(), pattern, static_cast<std::ptrdiff_t>(part.size()));
            if (at == nullptr)
                return std::nullopt;
            return from + static_cast<std::uint64_t>(at - part.data());
        });
}

std::uint64_t DataStartAfterKeyword(std::uint64_t keywordEnd, std::span<const unsigned char> after)
{
    if (after.size() >= 2 && after[0] == '\r' && after[1] == '\n')
        return keywordEnd + 2;
    return keywordEnd + 1;
}

std::optional<std::uint64_t> ImageDataBytes(const PageRecord& page)
{
    const ImageShape shape{page.m_widthPixels,           page.m_heightPixels, page.m_colorKind == ColorBitmap ? 1 : 8,
                           ChannelsOf(page.m_colorKind), page.m_padChannels,  page.m_blockSize};
    const ImageLayout layout = LayOutImage(shape, UINT64_MAX);
    if (!layout.Supported())
        return std::nullopt;
    return layout.imageBytes;
}

std::uint64_t CountHexDigits(BlockReader& file, std::uint64_t dataStart, std::uint64_t limit)
{
    constexpr std::uint64_t kBlock = 256 * 1024;
    std::uint64_t digits = 0;
    for (std::uint64_t at = dataStart; at < file.End() && digits < limit;) {
        const auto block = file.Range(at, std::min(file.End(), at + kBlock));
        if (block.empty())
            break;
        for (unsigned char c : block)
            digits += IsHexDigit(c) ? 1 : 0;
        at += block.size();
    }
    return std::min(digits, limit);
}

bool TextDataEnds(BlockReader& file, std::uint64_t dataStart)
{
    const auto first = file.Range(dataStart, dataStart + 2);
    if (first.size() == 2 && first[0] == 0xFF && first[1] == 0xD8)
        return true;
    return FindInFile(file, "~>", dataStart).has_value();
}

void ReadDataSite(PageRecord& page, BlockReader& file, std::optional<std::uint64_t> imageData)
{
    page.m_fileSize = file.End();
    if (const auto end = HeaderEndIn(file))
        page.m_headerEnd = static_cast<std::int64_t>(*end);
    if (page.m_dataKeyword.empty() || page.m_widthPixels <= 0)
        return;
    const auto found = KeywordOpeningData(file, page.m_dataKeyword, imageData.value_or(0));
    if (!found)
        return;
    const std::uint64_t keywordEnd = *found + page.m_dataKeyword.size();
    const std::uint64_t start = DataStartAfterKeyword(keywordEnd, file.Range(keywordEnd, keywordEnd + 2));
    page.m_dataStart = static_cast<std::int64_t>(start);
    // ASCII hex data is counted: its digits, not its bytes, say whether the image is whole.
    if (page.m_encoding == EncodingAscii)
        if (const auto bytes = ImageDataBytes(page); bytes && *bytes <= UINT64_MAX / 2)
            page.m_hexDigits = CountHexDigits(file, start, 2 * *bytes);
    // ASCII85 and JPEG data say whether they are whole only once decoded; the end is looked for.
    if (page.m_encoding == EncodingAscii85 ||
        (page.m_encoding >= EncodingJpegLow && page.m_encoding <= EncodingJpegMaximum))
        page.m_dataEnds = TextDataEnds(file, start) ? 1 : 0;
}
