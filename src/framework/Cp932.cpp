// SPDX-License-Identifier: MIT
#include "framework/Cp932.h"

#include "framework/LogFont.h"

#include <cerrno>
#include <iconv.h>

namespace {

std::optional<std::string> Convert(const char* to, const char* from, std::string_view input)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string output;
    output.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        if (errno != E2BIG) {
            ok = false;
            break;
        }
        const std::size_t used = output.size() - outLeft;
        output.resize(output.size() * 2);
        out = output.data() + used;
        outLeft = output.size() - used;
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

std::size_t Utf8SequenceLength(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 0;
}

} // namespace

std::optional<std::string> Utf8ToCp932(std::string_view utf8)
{
    if (!IsValidUtf8(utf8))
        return std::nullopt;
    return Convert("CP932", "UTF-8", utf8);
}

std::optional<std::string> Cp932ToUtf8(std::string_view cp932)
{
    return Convert("UTF-8", "CP932", cp932);
}

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = Utf8SequenceLength(c);
        if (n == 0 || i + n > bytes.size())
            return false;
        char32_t cp = n == 1 ? c : (c & (0x7F >> n));
        for (std::size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

std::string DisplayText(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    if (auto decoded = Cp932ToUtf8(bytes))
        return *decoded;
    std::string text(bytes);
    for (char& c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return text;
}

std::string_view CutCp932(std::string_view cp932, std::size_t maxBytes)
{
    std::size_t i = 0;
    while (i < cp932.size()) {
        const std::size_t n = IsLeadByte(static_cast<unsigned char>(cp932[i])) ? 2 : 1;
        if (i + n > maxBytes || i + n > cp932.size())
            break;
        i += n;
    }
    return cp932.substr(0, i);
}

std::string CutUtf8ToCp932Bytes(std::string_view utf8, std::size_t maxBytes)
{
    std::size_t i = 0;
    std::size_t cpBytes = 0;
    while (i < utf8.size()) {
        std::size_t n = Utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
        if (n == 0 || i + n > utf8.size())
            n = 1;
        const auto encoded = Utf8ToCp932(utf8.substr(i, n));
        const std::size_t width = encoded ? encoded->size() : 1;
        if (cpBytes + width > maxBytes)
            break;
        cpBytes += width;
        i += n;
    }
    return std::string(utf8.substr(0, i));
}

void LogFont::SetFaceName(std::string_view utf8)
{
    lfFaceName = CutUtf8ToCp932Bytes(utf8, kFaceNameBytes - 1);
}
