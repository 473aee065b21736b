// SPDX-License-Identifier: MIT
#include "framework/ShownText.h"

#include "framework/Format.h"

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when the byte there does not begin one.
std::size_t Utf8Length(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII; bytes above F4
    // would lead past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + length > text.size())
        return 0;
    // The shift leaves the lead byte's payload bits: mask 1F, 0F or 07 for length 2, 3 or 4. E3 81
    // 82 gives 3, then 0xC1, then 0x3042.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 80 (0, below 0x800), and the surrogates, which UTF-8
    // does not allow.
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string ShownText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            shown += StringPrintf("\\x%02X", byte);
            // Only one byte is passed over, so valid text right after a bad byte is kept: FF 41
            // becomes "\xFF" followed by A.
            ++i;
            continue;
        }
        if (length == 1) {
            if (byte == '\n')
                shown += "\\n";
            else if (byte == '\t')
                shown += "\\t";
            else if (byte == '\r')
                shown += "\\r";
            else if (byte < 0x20 || byte == 0x7F)
                shown += StringPrintf("\\x%02X", byte);
            else
                shown += static_cast<char>(byte);
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, which some terminals obey.
            shown += StringPrintf("\\u%04X", static_cast<unsigned char>(text[i + 1]));
        } else {
            shown.append(text.substr(i, length));
        }
        i += length;
    }
    return shown;
}
