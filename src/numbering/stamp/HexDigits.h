// SPDX-License-Identifier: MIT
// The hex digits of ASCII hex image data, counted once in blocks so that any digit is found by
// its index without reading the data before it again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class PageBytes;
struct HexBlock;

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
    // The file's bytes from offset on, counted as a search passes by them from the end backward,
    // so that the data need not be read again to be counted.
    void Passed(std::uint64_t offset, std::span<const unsigned char> bytes);
    // The file's blocks as a reader of the whole file counted them, in increasing order.
    void Counted(std::span<const HexBlock> blocks);

private:
    struct Segment {
        std::uint64_t from, to, digits;
    };
    void Start(std::uint64_t dataStart);
    // Counts the next part of the data; false at the file's end.
    bool Extend();
    std::optional<std::uint64_t> OffsetByteByByte(std::uint64_t index);

    PageBytes& m_bytes;
    std::uint64_t m_start = UINT64_MAX;
    // Where each counted block ends in the file, and the digits from the data start to there.
    std::vector<std::uint64_t> m_ends;
    std::vector<std::uint64_t> m_counts;
    // What the search counted, from the end backward.
    std::vector<Segment> m_passed;
};

// Whether this thread's stamps find hex digits by testing each byte from the data start on, and
// decode and encode every digit of the rows they visit, as they once did (kept to check the
// counted blocks and the skipped digits against).
void FindHexDigitsByteByByte(bool on);
bool HexDigitsByteByByte();

// The ways HexDigitCount can count, widest first: Fastest is the widest this processor has.
enum class HexCounting { Fastest, Widest, Wide, Scalar };
// Whether this processor can count that way.
bool HexCountingSupported(HexCounting way);
// This thread's way of counting (Fastest unless a test that checks each way asks another).
void CountHexDigitsBy(HexCounting way);
