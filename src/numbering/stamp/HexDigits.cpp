// SPDX-License-Identifier: MIT
#include "numbering/stamp/HexDigits.h"

#include "eps/HexData.h"
#include "numbering/stamp/PageBytes.h"
#include "numbering/stamp/Stamp.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Small enough that finding a digit inside one block costs little, byte by byte.
constexpr std::uint64_t kCountedBlock = 64 * 1024;
// Read at a time while counting.
constexpr std::uint64_t kReadBlock = 1024 * 1024;

// Set by FindHexDigitsByteByByte and looked at in each Offset call. Being thread-local, a change
// affects only the thread that makes it.
thread_local bool byteByByte = false;
thread_local HexCounting counting = HexCounting::Fastest;

} // namespace

namespace {

// The unsigned subtraction wraps characters below the range to large values, so one comparison
// tests both ends: '/' minus '0' gives 255, which is not below 10. Setting bit 0x20 folds 'A' to
// 'F' onto 'a' to 'f' and brings no other character into that range.
std::uint64_t CountByteByByte(const unsigned char* data, std::size_t size)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        const bool digit = static_cast<unsigned char>(c - '0') < 10;
        const bool letter = static_cast<unsigned char>((c | 0x20) - 'a') < 6;
        total += static_cast<std::uint64_t>(digit | letter);
    }
    return total;
}

#if defined(__x86_64__)
// 32 bytes at a time: each lane counts its digits in a byte, emptied before it can overflow.
__attribute__((target("avx2"))) std::uint64_t CountWide(const unsigned char* data, std::size_t size)
{
    const __m256i zero = _mm256_setzero_si256(), nine = _mm256_set1_epi8(9), five = _mm256_set1_epi8(5);
    const __m256i digit0 = _mm256_set1_epi8('0'), lettera = _mm256_set1_epi8('a'), lower = _mm256_set1_epi8(0x20);
    std::uint64_t total = 0;
    std::size_t i = 0;
    while (size - i >= 32) {
        __m256i lanes = zero;
        // A lane grows by at most one a round, so 255 rounds (8160 bytes) just fit in a byte; one
        // more could wrap a full lane to 0.
        for (int k = 0; k < 255 && size - i >= 32; ++k, i += 32) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            const __m256i d = _mm256_sub_epi8(c, digit0);
            const __m256i l = _mm256_sub_epi8(_mm256_or_si256(c, lower), lettera);
            // AVX2 has no unsigned byte comparison; the smaller of d and 9 equals d exactly when d
            // is at most 9.
            const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, nine), d);
            const __m256i isLetter = _mm256_cmpeq_epi8(_mm256_min_epu8(l, five), l);
            // A match is 0xFF, that is -1, so subtracting it adds one to the lane. No byte is both
            // digit and letter, so none counts twice.
            lanes = _mm256_sub_epi8(lanes, _mm256_or_si256(isDigit, isLetter));
        }
        // The sum of differences from zero adds up each group of eight lanes, leaving four 64-bit
        // totals.
        const __m256i sums = _mm256_sad_epu8(lanes, zero);
        total += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                 static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
    }
    // Fewer than 32 bytes are left: of 100 bytes, 96 are counted above and 4 here.
    return total + CountByteByByte(data + i, size - i);
}

// 64 bytes at a time, each a bit of a mask.
__attribute__((target("avx512f,avx512bw,popcnt"))) std::uint64_t CountWidest(const unsigned char* data,
                                                                             std::size_t size)
{
    const __m512i nine = _mm512_set1_epi8(9), five = _mm512_set1_epi8(5);
    const __m512i digit0 = _mm512_set1_epi8('0'), lettera = _mm512_set1_epi8('a'), lower = _mm512_set1_epi8(0x20);
    std::uint64_t total = 0;
    std::size_t i = 0;
    for (; size - i >= 64; i += 64) {
        const __m512i c = _mm512_loadu_si512(data + i);
        const __mmask64 digits = _mm512_cmple_epu8_mask(_mm512_sub_epi8(c, digit0), nine);
        const __mmask64 letters = _mm512_cmple_epu8_mask(_mm512_sub_epi8(_mm512_or_si512(c, lower), lettera), five);
        total += static_cast<std::uint64_t>(_mm_popcnt_u64(digits | letters));
    }
    return total + CountByteByByte(data + i, size - i);
}

// Asked of the processor once, at the first call, and kept. AVX-512BW implies the AVX-512F that
// CountWidest also needs.
bool Widest()
{
    static const bool widest = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("popcnt") != 0;
    }();
    return widest;
}

bool Wide()
{
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return wide;
}
#endif

} // namespace

bool HexCountingSupported(HexCounting way)
{
    switch (way) {
    case HexCounting::Fastest:
    case HexCounting::Scalar:
        return true;
#if defined(__x86_64__)
    case HexCounting::Widest:
        return Widest();
    case HexCounting::Wide:
        return Wide();
#else
    case HexCounting::Widest:
    case HexCounting::Wide:
        return false;
#endif
    }
    return false;
}

// Takes the way without checking that the processor has it; HexDigitCount falls back to a narrower
// one when it does not.
void CountHexDigitsBy(HexCounting way)
{
    counting = way;
}

std::uint64_t HexDigitCount(std::span<const unsigned char> bytes)
{
#if defined(__x86_64__)
    // Only speed depends on the way, not the count. Where AVX-512 is missing, Widest falls through
    // to the AVX2 test and then to the scalar count; Wide skips this first test even where AVX-512
    // is present.
    if (Widest() && (counting == HexCounting::Fastest || counting == HexCounting::Widest))
        return CountWidest(bytes.data(), bytes.size());
    if (Wide() && counting != HexCounting::Scalar)
        return CountWide(bytes.data(), bytes.size());
#endif
    return CountByteByByte(bytes.data(), bytes.size());
}

// Counts forward only as far as the index requires, picks the block by binary search in the
// running totals, then tests bytes in that block alone. Later calls for the same data start reuse
// the totals.
std::optional<std::uint64_t> HexDigits::Offset(std::uint64_t dataStart, std::uint64_t index)
{
    // m_start begins as UINT64_MAX, so the first call for a real offset starts the counts. This
    // comes before the byte-by-byte branch because that one reads from m_start too.
    if (dataStart != m_start)
        Start(dataStart);
    if (byteByByte)
        return OffsetByteByByte(index);
    // Indexes start at 0, so a total of 100 covers digits 0 to 99 and digit 100 needs another
    // block.
    while (m_counts.empty() || m_counts.back() <= index)
        if (!Extend())
            return std::nullopt;
    // The first total greater than the index marks the block. With totals 100, 100 and 250, index
    // 100 is in the third block; the second added no digits and is passed over.
    const auto i =
        static_cast<std::size_t>(std::upper_bound(m_counts.begin(), m_counts.end(), index) - m_counts.begin());
    const std::uint64_t from = i == 0 ? m_start : m_ends[i - 1];
    std::uint64_t digit = i == 0 ? 0 : m_counts[i - 1];
    const auto block = m_bytes.Range(from, m_ends[i]);
    for (std::size_t k = 0; k < block.size(); ++k) {
        if (!IsHexDigit(block[k]))
            continue;
        if (digit == index)
            return from + k;
        ++digit;
    }
    // Reached when the block now yields fewer digits than were counted in it, as when its range
    // comes back short.
    return std::nullopt;
}

bool HexDigits::Holds(std::uint64_t dataStart, std::uint64_t imageBytes)
{
    // No bytes means no last digit to look for, and the upper limit keeps 2 * imageBytes from
    // overflowing.
    if (imageBytes == 0 || imageBytes > UINT64_MAX / 2)
        return false;
    // The last digit is there only if all before it are: 3 bytes need digit index 5.
    return Offset(dataStart, 2 * imageBytes - 1).has_value();
}

// Each call has to end where the one before began, or Start discards the counts. A block of 130
// KiB becomes the segments 66 to 130, 2 to 66 and 0 to 2 KiB, in that order.
void HexDigits::Passed(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    // From the block's end backward, so that the segments stay in descending order.
    for (std::uint64_t to = bytes.size(); to > 0;) {
        const std::uint64_t from = to > kCountedBlock ? to - kCountedBlock : 0;
        const auto part = bytes.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        m_passed.push_back({offset + from, offset + to, HexDigitCount(part)});
        to = from;
    }
}

// Pushed in reverse, so that m_passed has the same descending order that Passed gives it.
void HexDigits::Counted(std::span<const HexBlock> blocks)
{
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
        m_passed.push_back({b->from, b->to, b->digits});
}

// Appends to blocks in increasing order, with file offsets, as Counted expects them; what the
// vector already holds stays.
void CountHexBlocks(std::uint64_t offset, std::span<const unsigned char> bytes, std::vector<HexBlock>& blocks)
{
    for (std::uint64_t at = 0; at < bytes.size(); at += kCountedBlock) {
        const std::uint64_t end = std::min<std::uint64_t>(bytes.size(), at + kCountedBlock);
        const auto part = bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at));
        blocks.push_back({offset + at, offset + end, HexDigitCount(part)});
    }
}

// Forgets the counts of the former data start and, where m_passed allows, fills in the totals for
// the whole data at once. Each early return leaves the lists empty, and Extend then counts from
// m_start.
void HexDigits::Start(std::uint64_t dataStart)
{
    m_start = dataStart;
    m_ends.clear();
    m_counts.clear();
    // The search's counts are used when they reach from the data to the file's end unbroken.
    auto first = m_passed.rend();
    // Walking backward through m_passed goes upward in the file, so s - 1 is the segment just
    // below and must end where s begins.
    for (auto s = m_passed.rbegin(); s != m_passed.rend(); ++s) {
        if (s != m_passed.rbegin() && s->from != (s - 1)->to)
            return;
        // A segment that straddles the data start is of no use, since its count includes digits
        // from before the data.
        if (first == m_passed.rend() && s->from >= dataStart)
            first = s;
    }
    // The front segment is the one nearest the file's end. If it does not end at the current size,
    // the counts do not describe the whole tail.
    if (first == m_passed.rend() || m_passed.front().to != m_bytes.Size())
        return;
    // The bytes between the data start and the first whole segment are counted now: data at 1000
    // with a segment from 5000 leaves 4000 bytes. With no gap the entry has a total of 0, which
    // the binary search passes over.
    const auto head = m_bytes.Range(dataStart, first->from);
    if (head.size() != first->from - dataStart)
        return;
    std::uint64_t count = HexDigitCount(head);
    m_ends.push_back(first->from);
    m_counts.push_back(count);
    for (auto s = first; s != m_passed.rend(); ++s) {
        count += s->digits;
        m_ends.push_back(s->to);
        m_counts.push_back(count);
    }
}

bool HexDigits::Extend()
{
    const std::uint64_t size = m_bytes.Size();
    const std::uint64_t from = m_ends.empty() ? m_start : m_ends.back();
    if (from >= size)
        return false;
    const auto bytes = m_bytes.Range(from, std::min(size, from + kReadBlock));
    // Without this an empty range would add no block, and the loop in Offset would never end.
    if (bytes.empty())
        return false;
    std::uint64_t count = m_counts.empty() ? 0 : m_counts.back();
    for (std::uint64_t at = 0; at < bytes.size(); at += kCountedBlock) {
        const std::uint64_t end = std::min<std::uint64_t>(bytes.size(), at + kCountedBlock);
        count += HexDigitCount(bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at)));
        // Ends follow from the bytes received, not those asked for, so after a short range the
        // next call goes on exactly where this one stopped.
        m_ends.push_back(from + end);
        m_counts.push_back(count);
    }
    return true;
}

// Reads from m_start again at each call and leaves the block totals alone, so its answers do not
// depend on them.
std::optional<std::uint64_t> HexDigits::OffsetByteByByte(std::uint64_t index)
{
    const std::uint64_t size = m_bytes.Size();
    std::uint64_t offset = m_start, digit = 0;
    while (offset < size) {
        const auto block = m_bytes.Range(offset, std::min(size, offset + kCountedBlock));
        if (block.empty())
            return std::nullopt;
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (!IsHexDigit(block[i]))
                continue;
            if (digit == index)
                return offset + i;
            ++digit;
        }
        offset += block.size();
    }
    return std::nullopt;
}

void FindHexDigitsByteByByte(bool on)
{
    byteByByte = on;
}

bool HexDigitsByteByByte()
{
    return byteByByte;
}
