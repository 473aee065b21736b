// SPDX-License-Identifier: MIT
#include "eps/ScanPrimitives.h"
#include "framework/CException.h"
#include "framework/Cp932.h"
#include "framework/MappedFile.h"
#include "plan/CFoliotagDoc.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr float kInchesPerPoint = 0.013888889f;

// The file's bytes as the analysis sees them; every scan stays between begin and end.
struct Bytes {
    const unsigned char* begin;
    const unsigned char* end;

    std::ptrdiff_t From(const unsigned char* p) const { return end - p; }
    const unsigned char* Find(const char* pattern) const { return FindBytes(begin, pattern, From(begin)); }
};

// The first CR or LF at or after p, or null when the file ends first.
const unsigned char* NextLineEnd(const unsigned char* p, const unsigned char* end)
{
    const auto size = static_cast<std::size_t>(end - p);
    const auto* lf = static_cast<const unsigned char*>(std::memchr(p, '\n', size));
    const std::size_t crSpan = lf != nullptr ? static_cast<std::size_t>(lf - p) : size;
    const auto* cr = static_cast<const unsigned char*>(std::memchr(p, '\r', crSpan));
    return cr != nullptr ? cr : lf;
}

// The start of the line that holds p: the byte after the nearest CR or LF before it, or the
// first byte of the file when there is none.
const unsigned char* LineStart(const unsigned char* begin, const unsigned char* p)
{
    const auto size = static_cast<std::size_t>(p - begin);
    const auto* lf = static_cast<const unsigned char*>(::memrchr(begin, '\n', size));
    const unsigned char* from = lf != nullptr ? lf + 1 : begin;
    const auto* cr = static_cast<const unsigned char*>(::memrchr(from, '\r', static_cast<std::size_t>(p - from)));
    return cr != nullptr ? cr + 1 : from;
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
std::int32_t NextIntField(const unsigned char*& cursor, const Bytes& file)
{
    cursor = SkipPastBlank(cursor, file.From(cursor));
    return ParseIntToken(cursor, file.end);
}

void ReadImageData(PageRecord& page, const unsigned char* at, const Bytes& file)
{
    const unsigned char* cursor = at + std::strlen("%ImageData:");
    page.m_widthPixels = NextIntField(cursor, file);
    page.m_heightPixels = NextIntField(cursor, file);
    page.m_bitsPerChannel = NextIntField(cursor, file);
    page.m_imageMode = NextIntField(cursor, file);
    page.m_padChannels = NextIntField(cursor, file);
    page.m_blockSize = NextIntField(cursor, file);
    page.m_encoding = NextIntField(cursor, file);

    cursor = SkipPastBlank(cursor, file.From(cursor));
    char token[kTokenBufferBytes];
    char* destination = token;
    CopyPrintableToken(destination, cursor, file.end);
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

// Photoshop: the line that holds " scale" starts with the width and height in points. The
// resolution follows from the width alone and is truncated, so 2480 pixels over 595.276
// points is 299 dpi. A width of 0 points leaves the resolution undetermined.
void ReadScale(PageRecord& page, const Bytes& file)
{
    const unsigned char* match = file.Find(" scale");
    if (match == nullptr)
        return;
    const unsigned char* line = LineStart(file.begin, match);
    page.m_widthInches = ParseFloatToken(line, file.end) * kInchesPerPoint;
    const unsigned char* second = SkipPastBlank(line, file.From(line));
    page.m_heightInches = ParseFloatToken(second, file.end) * kInchesPerPoint;
    if (page.m_widthInches == 0.0f)
        return;
    const float dpi = static_cast<float>(page.m_widthPixels) / page.m_widthInches;
    // A width of a few millionths of an inch would give a resolution no integer holds.
    if (std::fabs(dpi) < 2147483648.0f)
        page.m_dpi = static_cast<std::int32_t>(dpi);
}

// Fanfare: "/xdpi" is followed by the resolution, which gives the size in inches. A
// resolution of 0 leaves the size undetermined.
void ReadXdpi(PageRecord& page, const Bytes& file)
{
    const unsigned char* match = file.Find("/xdpi");
    if (match == nullptr)
        return;
    const unsigned char* cursor = SkipPastBlank(match, file.From(match));
    page.m_dpi = ParseIntToken(cursor, file.end);
    if (page.m_dpi == 0)
        return;
    page.m_widthInches = static_cast<float>(page.m_widthPixels) / static_cast<float>(page.m_dpi);
    page.m_heightInches = static_cast<float>(page.m_heightPixels) / static_cast<float>(page.m_dpi);
}

void Analyse(PageRecord& page, const Bytes& file)
{
    const unsigned char* marker = file.Find("EPSF");
    if (marker == nullptr)
        throw CException("not an EPS file: no \"EPSF\" marker");

    if (const unsigned char* eol = NextLineEnd(marker + 4, file.end)) {
        if (*eol == '\n')
            page.m_newlineKind = NewlineLf;
        else if (eol + 1 < file.end && eol[1] == '\n')
            page.m_newlineKind = NewlineCrLf;
        else
            page.m_newlineKind = NewlineCr; // also a CR that is the file's last byte
    }

    if (const unsigned char* creator = file.Find("%%Creator:")) {
        const unsigned char* text = creator + std::strlen("%%Creator:");
        const unsigned char* eol = NextLineEnd(text, file.end);
        // Creator lines come from other programs in any encoding; memory holds UTF-8.
        page.m_creator = DisplayText(Trimmed(text, eol != nullptr ? eol : file.end));
    } else {
        page.m_creator = "不明";
    }
    if (Contains(page.m_creator, "Fanfare"))
        page.m_creatorKind = CreatorFanfare;
    else if (Contains(page.m_creator, "Photoshop"))
        page.m_creatorKind = CreatorPhotoshop;

    if (const unsigned char* imageData = file.Find("%ImageData:"))
        ReadImageData(page, imageData, file);
    page.m_colorKind = ColorKindOf(page.m_imageMode, page.m_bitsPerChannel);

    if (page.m_creatorKind == CreatorFanfare)
        ReadXdpi(page, file);
    else
        ReadScale(page, file);
}

} // namespace

void CFoliotagDoc::AnalysePage(int row)
{
    PageRecord& page = *m_pages[static_cast<std::size_t>(row)];
    if (page.m_sourcePath.empty())
        return;

    // Declared in this order so that the view and mapping go before the file is closed.
    ExclusiveFile file;
    FileMapping mapping;
    // A file that cannot be opened (missing, held by another program, not a regular file) or
    // mapped (empty) ends up like one without the EPS marker: reset, nothing else stored.
    const bool opened = file.Open(page.m_sourcePath, false) && mapping.Create(file);
    page.ResetAnalysis();
    if (!opened || !mapping.MapView())
        return;

    try {
        // The whole file, not its low 32 bits: pages over 4 GiB are read like any other.
        Analyse(page, Bytes{mapping.Data(), mapping.Data() + mapping.Size()});
    } catch (const CException&) {
        // A malformed header keeps what was read before the fault.
    } catch (const std::bad_alloc&) {
        // Out of memory for a creator text: the page stays as far as it was read.
    }
}
