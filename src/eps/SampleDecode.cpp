// SPDX-License-Identifier: MIT
#include "eps/SampleDecode.h"

#include "eps/PageRecord.h"
#include "eps/ScanPrimitives.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Judges from a header's text how the samples of bitmap, RGB and CMYK images are drawn, and words
// the refusal when that can't be told. The work is plain byte search, not PostScript
// interpretation: a name counts wherever it stands in the text. ReadSampleDecode walks the
// "/Decode" hits, has DecodeArray read each one, then weighs the result against the colour space
// or operator found. Its result is what DecodeRefusal expects as decode.
bool Contains(std::span<const unsigned char> text, const char* pattern)
{
    return FindBytes(text.data(), pattern, static_cast<std::ptrdiff_t>(text.size())) != nullptr;
}

bool IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The numbers of the array after "/Decode" (each 0 or 1, written as 0, 1, 0.0, 1.0), or nothing
// when what follows is not such an array.
std::optional<std::vector<int>> DecodeArray(const unsigned char* p, const unsigned char* end)
{
    while (p < end && IsSpace(*p))
        ++p;
    // Turns away longer names that begin alike: after "/DecodeParms" the next byte is P, not a
    // bracket.
    if (p == end || *p != '[')
        return std::nullopt;
    ++p;
    std::vector<int> numbers;
    // An array of 64 numbers is still accepted; a 65th ends the loop and gives nothing, which
    // bounds the work on text with no closing bracket.
    constexpr std::size_t kMostNumbers = 64;
    while (p < end && numbers.size() <= kMostNumbers) {
        while (p < end && IsSpace(*p))
            ++p;
        if (p < end && *p == ']')
            return numbers;
        // For "[0 1]" the second token stops at the bracket, and the next pass returns {0, 1}. If
        // the text ends after a blank, the token is empty and is refused below.
        const unsigned char* token = p;
        while (p < end && !IsSpace(*p) && *p != ']')
            ++p;
        const std::string_view word(reinterpret_cast<const char*>(token), static_cast<std::size_t>(p - token));
        if (word == "0" || word == "0.0")
            numbers.push_back(0);
        else if (word == "1" || word == "1.0")
            numbers.push_back(1);
        else
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

SampleDecode ReadSampleDecode(std::span<const unsigned char> header, std::int32_t colorKind)
{
    std::size_t channels = 0;
    const char* space = nullptr;
    const char* levelOne = nullptr;
    switch (colorKind) {
    case ColorBitmap:
        channels = 1, space = "/DeviceGray";
        break;
    case ColorRgb:
        channels = 3, space = "/DeviceRGB", levelOne = "3 colorimage";
        break;
    case ColorCmyk:
        channels = 4, space = "/DeviceCMYK", levelOne = "4 colorimage";
        break;
    default:
        return DecodeUnread;
    }
    // The prolog may hold arrays for other devices too (a grey one for separations): the last of
    // the image's own size counts.
    std::optional<SampleDecode> found;
    const unsigned char* p = header.data();
    const unsigned char* end = header.data() + header.size();
    while (const unsigned char* at = FindBytes(p, "/Decode", end - p)) {
        // Moving past the name before parsing makes every pass advance, even when the array is
        // skipped.
        p = at + std::strlen("/Decode");
        const auto numbers = DecodeArray(p, end);
        // CMYK needs 8 numbers, so a grey [0 1] array is passed over and leaves an earlier result
        // standing.
        if (!numbers || numbers->size() != 2 * channels)
            continue;
        bool direct = true, inverted = true;
        for (std::size_t i = 0; i < numbers->size(); i += 2) {
            direct = direct && (*numbers)[i] == 0 && (*numbers)[i + 1] == 1;
            inverted = inverted && (*numbers)[i] == 1 && (*numbers)[i + 1] == 0;
        }
        // RGB [1 0 1 0 1 0] is inverted; [0 1 1 0 0 1] is neither, and as the later array it
        // replaces an earlier readable one with unread.
        found = direct ? DecodeDirect : inverted ? DecodeInverted : DecodeUnread;
    }
    const bool spaceSet = Contains(header, space);
    const bool operatorUsed = levelOne != nullptr && Contains(header, levelOne);
    if (found)
        return spaceSet || operatorUsed ? *found : DecodeUnread;
    return operatorUsed ? DecodeDirect : DecodeUnread;
}

bool NamesPlateFiles(std::span<const unsigned char> header)
{
    return Contains(header, "%%PlateFile") || Contains(header, "%%CyanPlate:");
}

bool ReadsHexData(std::span<const unsigned char> header)
{
    return Contains(header, "readhexstring");
}

std::string DecodeRefusal(std::int32_t colorKind, std::int32_t decode)
{
    if (decode != DecodeUnread)
        return {};
    switch (colorKind) {
    case ColorBitmap:
        return "白黒の向き: 不明（DeviceGrayと/Decode [0 1]か[1 0]が読めません）";
    case ColorRgb:
        return "色の向き: 不明（DeviceRGBと/Decodeか3 colorimageが読めません）";
    case ColorCmyk:
        return "色の向き: 不明（DeviceCMYKと/Decodeか4 colorimageが読めません）";
    // Grey pages end here too: their decode is unread by design, which is no reason to refuse
    // them.
    default:
        return {};
    }
}
