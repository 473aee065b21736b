// SPDX-License-Identifier: MIT
// The hex digits of ASCII hex image data, counted once in blocks so that any digit is found by
// its index without reading the data before it again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class PageBytes;

// The hex digits among the bytes, counted without a branch a byte.
std::uint64_t HexDigitCount(std::span<const unsigned char> bytes);

class HexDigits {
public:
    explicit HexDigits(PageBytes& bytes) : m_bytes(bytes) {}
    // The file offset of hex digit index of the data that starts at dataStart; nothing when the
    // file ends first.
    std::optional<std::uint64_t> Offset(std::uint64_t dataStart, std::uint64_t index);
    // Whether the data from dataStart holds the digits of imageBytes bytes.
    bool Holds(std::uint64_t dataStart, std::uint64_t imageBytes);

private:
    // Counts the next part of the data; false at the file's end.
    bool Extend();
    std::optional<std::uint64_t> OffsetByteByByte(std::uint64_t index);

    PageBytes& m_bytes;
    std::uint64_t m_start = UINT64_MAX;
    // Where each counted block ends in the file, and the digits from the data start to there.
    std::vector<std::uint64_t> m_ends;
    std::vector<std::uint64_t> m_counts;
};

// Whether this thread's stamps find hex digits by testing each byte from the data start on, as
// they once did (kept to check the counted blocks against).
void FindHexDigitsByteByByte(bool on);
