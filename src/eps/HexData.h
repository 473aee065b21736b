// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// ASCII hex image data as readhexstring reads it: every hex digit in turn, two to a byte, any
// other byte (line ends, blanks) passed by.

inline bool IsHexDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The digits of raw decoded into out, as many bytes as out holds; false when raw has fewer.
bool DecodeHex(std::span<const unsigned char> raw, std::span<unsigned char> out);

// bytes written back into the digits of raw, in order: a digit whose value changes is written
// in the letter case given (upper for "A" to "F"), every other byte of raw stays as it is, so
// the data keeps its length, line breaks and whatever case it had where nothing changed.
void EncodeHexInPlace(std::span<unsigned char> raw, std::span<const unsigned char> bytes, bool upper);

// Whether the first hex letter of the bytes is upper case (upper when there is none).
bool HexLettersUpper(std::span<const unsigned char> raw);
