// SPDX-License-Identifier: MIT
#include "framework/Cp932.h"

#include "framework/LogFont.h"

#include <cerrno>
#include <iconv.h>
#include <new>

namespace {

// The one owner of a converter: closed also when a failed allocation unwinds past it.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from))
    {
        // glibc has both directions between CP932 and UTF-8, so an open fails only when the
        // converter's module cannot be loaded or set up for want of memory (glibc then says
        // EINVAL, not ENOMEM); taken as text that does not convert, the failure would silently
        // change what is read and written.
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::bad_alloc();
    }
    ~Converter() { ::iconv_close(m_cd); }
    // A copy would hold the same descriptor and close it a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Strict conversion: the whole input converts or the result is nullopt, with no partial text.
// Empty input counts as ASCII and comes back empty without a converter.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view input)
{
    // ASCII is the same bytes in CP932 and UTF-8, and most paths are ASCII: a plan of 999 pages
    // would otherwise open a converter for each of its texts.
    bool ascii = true;
    for (char c : input)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return std::string(input);
    const Converter converter(to, from);
    iconv_t cd = converter.Get();
    std::string output;
    // A first guess, not a bound. A half-width katakana is one byte in CP932 and three in UTF-8,
    // so 100 of them need 300 bytes, overrun the 216 reserved here and go through the doubling
    // below.
    output.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        // Only a full output buffer can be resumed: iconv has already moved in and inLeft past
        // what it converted, so the next call goes on from there. An invalid or cut-off character
        // ends the conversion.
        if (errno != E2BIG) {
            ok = false;
            break;
        }
        // Taken before the resize, which may move the buffer and leave out pointing into the old
        // one.
        const std::size_t used = output.size() - outLeft;
        output.resize(output.size() * 2);
        out = output.data() + used;
        outLeft = output.size() - used;
    }
    if (!ok)
        return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

// The bytes between the two ranges, 0xA0 to 0xDF, are not lead bytes: the half-width katakana
// there are characters of one byte.
bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The range overlaps ASCII letters and the backslash (0x5C), so a byte's meaning in CP932 depends
// on the one before it and text has to be walked from its start.
bool IsTrailByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x40 && u <= 0xFC && u != 0x7F;
}

// Judges by the first byte alone; 0 means a continuation byte or one that starts no sequence.
// Callers check the remaining length and the following bytes themselves.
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
        // The shift leaves the payload bits of the first byte. For E3 81 82, n is 3 and the mask
        // 0x0F, giving 3; the two continuation bytes make it 0xC1, then 0x3042.
        char32_t cp = n == 1 ? c : (c & (0x7F >> n));
        for (std::size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by sequence length, the smallest code point that needs that many bytes. C0 80
        // decodes to 0, below 0x80, and is refused as overlong; surrogates and values past
        // 0x10FFFF are refused too.
        const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

std::string DisplayText(std::string_view bytes)
{
    // UTF-8 is tried first because its bytes can often be read as CP932 as well, giving wrong
    // characters, while CP932 Japanese text seldom passes as UTF-8.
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

// Cuts between characters only: with maxBytes 3, two double-byte characters are cut to the first,
// 2 bytes. A lead byte left alone at the end is dropped even when it would fit.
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

// The limit counts CP932 bytes but the result is UTF-8. Three hiragana with maxBytes 5 keep two: 4
// bytes in CP932, 6 in the returned text. A character CP932 lacks counts as one byte.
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

namespace {

// cp932 decoded a character at a time, as iconv decodes each; what does not decode is given to
// undecoded with the bytes it seemed to take, and it says how many of them it used.
template <typename Undecoded> std::string DecodeEachCharacter(std::string_view cp932, Undecoded&& undecoded)
{
    if (auto whole = Cp932ToUtf8(cp932))
        return *std::move(whole);
    const Converter converter("UTF-8", "CP932");
    iconv_t cd = converter.Get();
    auto decode = [&](std::string_view character, std::string& text) {
        char buffer[8];
        char* in = const_cast<char*>(character.data());
        std::size_t inLeft = character.size();
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        // Returns the shared converter to its initial state, so a character that failed cannot
        // affect the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            return false;
        text.append(buffer, sizeof buffer - outLeft);
        return true;
    };
    std::string text;
    std::size_t i = 0;
    while (i < cp932.size()) {
        const auto c = static_cast<unsigned char>(cp932[i]);
        if (c < 0x80) {
            text += static_cast<char>(c);
            ++i;
            continue;
        }
        // A lead byte takes its neighbour only if that can be a trail byte. In 81 0A the newline
        // is below 0x40, so 81 is handled alone and the line break survives.
        const std::size_t n = IsLeadByte(c) && i + 1 < cp932.size() && IsTrailByte(cp932[i + 1]) ? 2 : 1;
        const std::string_view character = cp932.substr(i, n);
        // undecoded must return at least 1, or the loop would never advance.
        i += decode(character, text) ? n : undecoded(character, text);
    }
    return text;
}

} // namespace

// One U+FFFD stands for each undecodable character, whether it took one byte or two.
std::string Cp932ToUtf8Lenient(std::string_view cp932)
{
    return DecodeEachCharacter(cp932, [](std::string_view character, std::string& text) {
        text += "\xEF\xBF\xBD";
        return character.size();
    });
}

std::string Cp932ToUtf8Lossless(std::string_view cp932)
{
    // Only the first byte is marked: the one after it may begin a character of its own.
    return DecodeEachCharacter(cp932, [](std::string_view character, std::string& text) {
        // ASCII never gets here, so marks run from U+EF80 to U+EFFF, a different one for each byte
        // value. Byte 0x81 becomes U+EF81, written EE BE 81.
        const char32_t mark = 0xEF00 + static_cast<unsigned char>(character[0]);
        text += static_cast<char>(0xE0 | (mark >> 12));
        text += static_cast<char>(0x80 | ((mark >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (mark & 0x3F));
        return std::size_t{1};
    });
}

const std::vector<Cp932Twin>& Cp932Twins()
{
    static const std::vector<Cp932Twin> twins{
        {"\u301C", "\uFF5E"}, // 〜 ～ 81 60
        {"\u2014", "\u2015"}, // — ― 81 5C
        {"\u2016", "\u2225"}, // ‖ ∥ 81 61
        {"\u2212", "\uFF0D"}, // − － 81 7C
        {"\u00A2", "\uFFE0"}, // ¢ ￠ 81 91
        {"\u00A3", "\uFFE1"}, // £ ￡ 81 92
        {"\u00AC", "\uFFE2"}, // ¬ ￢ 81 CA
        {"\u00A5", "\\"},     // ¥ \ 5C
        {"\u203E", "~"},      // ‾ ~ 7E
    };
    return twins;
}

// Bytes that match no twin are copied singly, so malformed UTF-8 passes through unchanged. The
// ASCII shortcut relies on every twin's character starting with a non-ASCII byte.
std::string ReadBackForm(std::string_view utf8)
{
    std::string text;
    text.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        bool replaced = false;
        if (static_cast<unsigned char>(utf8[i]) >= 0x80)
            for (const Cp932Twin& twin : Cp932Twins()) {
                const std::string_view character = twin.character;
                if (utf8.substr(i, character.size()) == character) {
                    text += twin.readBack;
                    i += character.size();
                    replaced = true;
                    break;
                }
            }
        if (!replaced)
            text += utf8[i++];
    }
    return text;
}

// Never fails: if the whole text does not convert, each character is encoded separately and one
// without a CP932 form contributes its UTF-8 bytes.
std::string Cp932SortKey(std::string_view utf8)
{
    if (auto whole = Utf8ToCp932(utf8))
        return *std::move(whole);
    std::string key;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t n = Utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
        if (n == 0 || i + n > utf8.size())
            n = 1;
        const std::string_view character = utf8.substr(i, n);
        key += Utf8ToCp932(character).value_or(std::string(character));
        i += n;
    }
    return key;
}

// Unedited text gets back the exact bytes it was read from, even where encoding it again would
// fail or give different ones. Only changed text is converted, and nullopt then means it has no
// CP932 form.
std::optional<std::string> Cp932ForFile(std::string_view text, const TextAsRead& read)
{
    if (text == read.text)
        return read.bytes;
    return Utf8ToCp932(text);
}

// The limit applies to the name's CP932 length, so the UTF-8 stored here can be longer than
// kFaceNameBytes.
void LogFont::SetFaceName(std::string_view utf8)
{
    lfFaceName = CutUtf8ToCp932Bytes(utf8, kFaceNameBytes - 1);
}
