// SPDX-License-Identifier: MIT
#include "framework/WindowsPath.h"

#include "framework/Cp932.h"

namespace {

// Recognises Windows paths in texts, takes them apart and folds names for comparison. WindowsParts
// cuts the text at both separators, puts the normalised root in front and resolves "." and "..";
// WindowsRoot joins the first of those parts again. SameNameIgnoringCase passes both names through
// ReadBackForm and then UpperCaseName, which decodes, upper-cases and re-encodes one UTF-8
// character at a time. Nothing here touches the disk or keeps state between calls.
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "c:" and "C:\jobs" pass, but "C:jobs" does not: a third character has to be a separator.
bool StartsWithDrive(std::string_view text)
{
    return text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == ':' && (text.size() == 2 || IsSeparator(text[2]));
}

bool StartsWithShare(std::string_view text)
{
    return text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]) && (text[0] == '\\' || text[1] == '\\');
}

// The parts are views into text, so they must not outlive its bytes. Empty parts are dropped: for
// "a\\b\" the result is "a" and "b".
std::vector<std::string_view> Split(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = at;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        if (end > at)
            parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

char32_t Upper(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    // Without the exception ÷ (0xF7) would turn into × (0xD7), and two different names would
    // compare as equal.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) // à … þ, but not ÷
        return c - 0x20;
    if (c == 0xFF) // ÿ
        return 0x178;
    // Has to come before the Greek range below, which would turn 0x3C2 into 0x3A2 instead of the Σ
    // that σ gives.
    if (c == 0x3C2) // final sigma
        return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3C9)
        return c - 0x20;
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) // ѐ … џ, ё among them
        return c - 0x50;
    if (c >= 0xFF41 && c <= 0xFF5A) // full-width ａ … ｚ
        return c - 0x20;
    if (c >= 0x2170 && c <= 0x217F) // ⅰ … ⅿ
        return c - 0x10;
    return c;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the UTF-8 character at text[i] and its code, or 0 when no valid one starts there.
std::size_t DecodeAt(std::string_view text, std::size_t i, char32_t& c)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length. A continuation byte (0x80 to 0xBF) matches
    // none of the patterns and gives 0.
    const std::size_t n = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. "\xC3\xA9" gives 3, then 3 << 6 | 0x29 = 0xE9, é.
    c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // An overlong form, a surrogate or a code past U+10FFFF is no character: Windows would not
    // take "\xC1\x81" for "A", so neither is it upper-cased as one.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

bool IsWindowsPath(std::string_view text)
{
    return StartsWithDrive(text) || StartsWithShare(text);
}

std::optional<std::vector<std::string>> WindowsParts(std::string_view text)
{
    if (!IsWindowsPath(text))
        return std::nullopt;
    std::vector<std::string_view> split = Split(text);
    std::vector<std::string> parts;
    std::size_t fixed = 1; // the parts ".." cannot take back
    if (StartsWithDrive(text)) {
        // Clearing bit 0x20 upper-cases an ASCII letter ('c' 0x63 becomes 'C' 0x43);
        // StartsWithDrive has made sure that it is one.
        parts.push_back({static_cast<char>(text[0] & ~0x20), ':'});
        split.erase(split.begin());
    } else {
        // \\?\C:\… and \\.\C:\… are the drive path itself; \\?\UNC\server\share… the share.
        if (!split.empty() && (split[0] == "?" || split[0] == ".")) {
            split.erase(split.begin());
            if (!split.empty() && StartsWithDrive(split[0]) && split[0].size() == 2) {
                parts.push_back({static_cast<char>(split[0][0] & ~0x20), ':'});
                split.erase(split.begin());
            } else if (!split.empty() && SameNameIgnoringCase(split[0], "UNC")) {
                split.erase(split.begin());
            }
        }
        // No drive was found, so this is a share: the root, the server and the share name are the
        // three parts that ".." must leave alone.
        if (parts.empty()) {
            parts.emplace_back("\\\\");
            fixed = 3;
        }
    }
    for (std::string_view part : split) {
        if (part == ".")
            continue;
        if (part == "..") {
            // "C:\a\..\..\b" gives "C:" and "b": the second ".." finds just the root left and is
            // ignored.
            if (parts.size() > fixed)
                parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    return parts;
}

std::string WindowsRoot(std::string_view text)
{
    const auto parts = WindowsParts(text);
    if (!parts)
        return {};
    if ((*parts)[0] != "\\\\")
        return (*parts)[0] + "\\";
    std::string root = "\\\\";
    for (std::size_t i = 1; i < parts->size() && i < 3; ++i)
        root += (i > 1 ? "\\" : "") + (*parts)[i];
    return root;
}

std::string UpperCaseName(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t n = DecodeAt(utf8, i, c);
        if (n == 0) {
            // An invalid byte is copied alone and decoding resumes at the next one, so a valid
            // character after it is still upper-cased.
            out += utf8[i++];
            continue;
        }
        AppendUtf8(out, Upper(c));
        i += n;
    }
    return out;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return UpperCaseName(ReadBackForm(a)) == UpperCaseName(ReadBackForm(b));
}
