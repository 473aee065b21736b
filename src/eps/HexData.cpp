// SPDX-License-Identifier: MIT
#include "eps/HexData.h"

namespace {

// Expects a hex digit. The order of the tests rests on ASCII, where digits come before upper case
// and upper case before lower case.
unsigned HexValue(unsigned char c)
{
    if (c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a')
        return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

unsigned char HexDigit(unsigned value, bool upper)
{
    if (value < 10)
        return static_cast<unsigned char>('0' + value);
    return static_cast<unsigned char>((upper ? 'A' : 'a') + (value - 10));
}

} // namespace

bool DecodeHex(std::span<const unsigned char> raw, std::span<unsigned char> out)
{
    std::size_t digits = 0;
    const std::size_t wanted = out.size() * 2;
    for (const unsigned char c : raw) {
        // Whatever follows the last digit needed is left unread; an empty out succeeds at once.
        if (digits == wanted)
            break;
        if (!IsHexDigit(c))
            continue;
        unsigned char& byte = out[digits / 2];
        const unsigned value = HexValue(c);
        // The high digit comes first and overwrites the whole byte, the low one is merged in: "4F"
        // gives 0x40, then 0x4F.
        byte = digits % 2 == 0 ? static_cast<unsigned char>(value << 4)
                               : static_cast<unsigned char>(byte | static_cast<unsigned char>(value));
        ++digits;
    }
    return digits == wanted;
}

void EncodeHexInPlace(std::span<unsigned char> raw, std::span<const unsigned char> bytes, bool upper)
{
    std::size_t digits = 0;
    const std::size_t wanted = bytes.size() * 2;
    for (unsigned char& c : raw) {
        if (digits == wanted)
            break;
        if (!IsHexDigit(c))
            continue;
        const unsigned byte = bytes[digits / 2];
        const unsigned value = digits % 2 == 0 ? byte >> 4 : byte & 0x0Fu;
        // Values are compared, not characters, so an "a" that still stands for 10 stays "a" even
        // when upper is set.
        if (HexValue(c) != value)
            c = HexDigit(value, upper);
        ++digits;
    }
}

bool HexLettersUpper(std::span<const unsigned char> raw)
{
    // The first letter decides for all the data: "3f A0" gives false.
    for (const unsigned char c : raw) {
        if (c >= 'a' && c <= 'f')
            return false;
        if (c >= 'A' && c <= 'F')
            return true;
    }
    return true;
}
