// SPDX-License-Identifier: MIT
#include "eps/AnalyseEps.h"
#include "eps/DataSite.h"
#include "eps/FileSearch.h"
#include "eps/SampleDecode.h"
#include "eps/ScanPrimitives.h"
#include "framework/CException.h"
#include "framework/Cp932.h"
#include "framework/ExclusiveFile.h"
#include "framework/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr float kInchesPerPoint = 0.013888889f;

// A token read at a cursor: the bytes there, up to the token limit and one more (so an
// overlong token is seen as one), or to the end of the file. No cursor (no blank before the
// field) is the parse failure of the read that follows.
struct TokenBytes {
    const unsigned char* cursor;
    const unsigned char* end;
};

TokenBytes TokenAt(BlockReader& file, std::optional<std::uint64_t> cursor)
{
    static const unsigned char kNothing = 0;
    if (!cursor)
        return {nullptr, nullptr};
    const auto bytes = file.Range(*cursor, *cursor + kTokenBufferBytes);
    const unsigned char* p = bytes.empty() ? &kNothing : bytes.data();
    return {p, p + bytes.size()};
}

std::int32_t IntAt(BlockReader& file, std::optional<std::uint64_t> cursor)
{
    const TokenBytes token = TokenAt(file, cursor);
    return ParseIntToken(token.cursor, token.end);
}

float FloatAt(BlockReader& file, std::optional<std::uint64_t> cursor)
{
    const TokenBytes token = TokenAt(file, cursor);
    return ParseFloatToken(token.cursor, token.end);
}

bool IsWhiteSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::string_view Trimmed(const unsigned char* from, const unsigned char* to)
{
    while (from < to && IsWhiteSpace(*from))
        ++from;
    while (to > from && IsWhiteSpace(to[-1]))
        --to;
    return {reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from)};
}

bool Contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// An integer field: the cursor moves past the next blank and the digits there are read.
std::int32_t NextIntField(std::optional<std::uint64_t>& cursor, BlockReader& file)
{
    if (cursor)
        cursor = SkipPastBlankInFile(file, *cursor);
    return IntAt(file, cursor);
}

void ReadImageData(PageRecord& page, std::uint64_t at, BlockReader& file)
{
    std::optional<std::uint64_t> cursor = at + std::strlen("%ImageData:");
    page.m_widthPixels = NextIntField(cursor, file);
    page.m_heightPixels = NextIntField(cursor, file);
    page.m_bitsPerChannel = NextIntField(cursor, file);
    page.m_imageMode = NextIntField(cursor, file);
    page.m_padChannels = NextIntField(cursor, file);
    page.m_blockSize = NextIntField(cursor, file);
    page.m_encoding = NextIntField(cursor, file);

    if (cursor)
        cursor = SkipPastBlankInFile(file, *cursor);
    const TokenBytes field = TokenAt(file, cursor);
    char token[kTokenBufferBytes];
    char* destination = token;
    CopyPrintableToken(destination, field.cursor, field.end);
    // The field is normally in double quotes; whatever its first and last byte are, they go.
    // A field of fewer than two bytes leaves no keyword.
    const std::size_t length = std::strlen(token);
    page.m_dataKeyword = length >= 2 ? std::string(token + 1, length - 2) : std::string();
}

std::int32_t ColorKindOf(std::int32_t mode, std::int32_t bits)
{
    switch (mode) {
    case 1:
        return bits > 1 ? ColorGrey : ColorBitmap;
    case 3:
        return ColorRgb;
    case 4:
        return ColorCmyk;
    default:
        return kUndetermined;
    }
}

// Grey pages: only whether the prolog reads the data as hex, from the short stretch after
// %ImageData: where Photoshop's prolog stands (up to the first "%%BeginBinary"), so that the
// analysis of a grey page reads no further than it did.
void ReadGreyProlog(PageRecord& page, std::uint64_t imageData, BlockReader& file)
{
    constexpr std::uint64_t kGreyPrologBytes = std::uint64_t{64} << 10;
    const std::uint64_t end = std::min(file.End(), imageData + kGreyPrologBytes);
    if (end <= imageData)
        return;
    // Searched block by block: the marker is usually in the first block read, and the header's
    // later searches find that block still held.
    const auto binary = FindInFile(file, "%%BeginBinary", imageData, end);
    page.m_readsHex = ReadsHexData(file.Range(imageData, binary.value_or(end))) ? 1 : 0;
}

// Bitmap, RGB and CMYK pages: how their prolog draws the samples, from the header up to the
// first "%%BeginBinary" after %ImageData: (where Photoshop's data follows) or a few megabytes
// (an ICC profile or an XMP packet can come first).
void ReadProlog(PageRecord& page, std::uint64_t imageData, BlockReader& file)
{
    constexpr std::uint64_t kPrologBytes = std::uint64_t{16} << 20;
    std::uint64_t end = std::min(file.End(), imageData + kPrologBytes);
    if (const auto binary = FindInFile(file, "%%BeginBinary", imageData, end))
        end = *binary;
    const auto header = file.Range(0, end);
    page.m_plateFiles = NamesPlateFiles(header) ? 1 : 0;
    page.m_readsHex = ReadsHexData(header.subspan(std::min<std::size_t>(header.size(), imageData))) ? 1 : 0;
    page.m_sampleDecode =
        ReadSampleDecode(header.subspan(std::min<std::size_t>(header.size(), imageData)), page.m_colorKind);
}

// Photoshop: the line that holds " scale" starts with the width and height in points. The
// resolution follows from the width alone and is truncated, so 2480 pixels over 595.276
// points is 299 dpi. A width of 0 points leaves the resolution undetermined.
void ReadScale(PageRecord& page, BlockReader& file)
{
    const auto match = FindInFile(file, " scale", 0);
    if (!match)
        return;
    const std::uint64_t line = LineStartInFile(file, *match);
    page.m_widthInches = FloatAt(file, line) * kInchesPerPoint;
    page.m_heightInches = FloatAt(file, SkipPastBlankInFile(file, line)) * kInchesPerPoint;
    if (page.m_widthInches == 0.0f)
        return;
    const float dpi = static_cast<float>(page.m_widthPixels) / page.m_widthInches;
    // A width of a few millionths of an inch would give a resolution no integer holds.
    if (std::fabs(dpi) < 2147483648.0f)
        page.m_dpi = static_cast<std::int32_t>(dpi);
}

// Fanfare: "/xdpi" is followed by the resolution, which gives the size in inches. A
// resolution of 0 leaves the size undetermined.
void ReadXdpi(PageRecord& page, BlockReader& file)
{
    const auto match = FindInFile(file, "/xdpi", 0);
    if (!match)
        return;
    page.m_dpi = IntAt(file, SkipPastBlankInFile(file, *match));
    if (page.m_dpi == 0)
        return;
    page.m_widthInches = static_cast<float>(page.m_widthPixels) / static_cast<float>(page.m_dpi);
    page.m_heightInches = static_cast<float>(page.m_heightPixels) / static_cast<float>(page.m_dpi);
}

void Analyse(PageRecord& page, BlockReader& file)
{
    const auto marker = FindInFile(file, "EPSF", 0);
    if (!marker)
        throw CException("not an EPS file: no \"EPSF\" marker");

    if (const auto eol = NextLineEndInFile(file, *marker + 4)) {
        const auto bytes = file.Range(*eol, *eol + 2);
        if (!bytes.empty() && bytes[0] == '\n')
            page.m_newlineKind = NewlineLf;
        else if (bytes.size() == 2 && bytes[1] == '\n')
            page.m_newlineKind = NewlineCrLf;
        else
            page.m_newlineKind = NewlineCr; // also a CR that is the file's last byte
    }

    if (const auto creator = FindInFile(file, "%%Creator:", 0)) {
        const std::uint64_t text = *creator + std::strlen("%%Creator:");
        const auto eol = NextLineEndInFile(file, text);
        const auto bytes = file.Range(text, eol ? *eol : file.End());
        // Creator lines come from other programs in any encoding; memory holds UTF-8.
        page.m_creator = DisplayText(Trimmed(bytes.data(), bytes.data() + bytes.size()));
    } else {
        page.m_creator = "不明";
    }
    if (Contains(page.m_creator, "Fanfare"))
        page.m_creatorKind = CreatorFanfare;
    else if (Contains(page.m_creator, "Photoshop"))
        page.m_creatorKind = CreatorPhotoshop;

    const auto imageData = FindInFile(file, "%ImageData:", 0);
    if (imageData)
        ReadImageData(page, *imageData, file);
    page.m_colorKind = ColorKindOf(page.m_imageMode, page.m_bitsPerChannel);
    if (imageData && (page.m_colorKind == ColorBitmap || page.m_colorKind == ColorRgb || page.m_colorKind == ColorCmyk))
        ReadProlog(page, *imageData, file);
    else if (imageData && page.m_colorKind == ColorGrey)
        ReadGreyProlog(page, *imageData, file);

    if (page.m_creatorKind == CreatorFanfare)
        ReadXdpi(page, file);
    else
        ReadScale(page, file);
    ReadDataSite(page, file, imageData);
}

} // namespace

void AnalyseEps(BlockReader& reader, PageRecord& page)
{
    try {
        Analyse(page, reader);
    } catch (const CException&) {
        // A malformed header keeps what was read before the fault.
    } catch (const std::bad_alloc&) {
        // Out of memory for a creator text: the page stays as far as it was read, and says
        // it was not read whole.
        page.m_readError = ENOMEM;
    }
    if (reader.Error() != 0 && page.m_readError == 0)
        page.m_readError = reader.Error();
}

void AnalyseEpsFile(const std::string& path, PageRecord& page, std::chrono::milliseconds wait)
{
    // A file that cannot be opened (missing, held by another program beyond the wait, not a
    // regular file) is left reset with the reason in m_readError; an empty one ends up like one
    // without the EPS marker.
    ExclusiveFile file;
    const bool opened = file.Open(path, false, wait, Sharing::Readers);
    page.ResetAnalysis();
    if (!opened) {
        page.m_readError = file.Error();
        return;
    }
    if (file.Size() == 0)
        return;
    // The whole file, not its low 32 bits: pages over 4 GiB are read like any other.
    BlockReader reader(file.Fd(), file.Size());
    AnalyseEps(reader, page);
}
