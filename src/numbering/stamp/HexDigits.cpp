// SPDX-License-Identifier: MIT
#include "numbering/stamp/HexDigits.h"

#include "eps/HexData.h"
#include "numbering/stamp/PageBytes.h"

#include <algorithm>

namespace {

// Small enough that finding a digit inside one block costs little, byte by byte.
constexpr std::uint64_t kCountedBlock = 64 * 1024;
// Read at a time while counting.
constexpr std::uint64_t kReadBlock = 1024 * 1024;

thread_local bool byteByByte = false;

} // namespace

std::uint64_t HexDigitCount(std::span<const unsigned char> bytes)
{
    std::uint64_t total = 0;
    // Runs short enough for a narrow counter, which the compiler keeps in vector lanes.
    constexpr std::size_t kRun = 255;
    for (std::size_t at = 0; at < bytes.size(); at += kRun) {
        const std::size_t end = std::min(bytes.size(), at + kRun);
        unsigned char run = 0;
        for (std::size_t i = at; i < end; ++i) {
            const unsigned char c = bytes[i];
            const auto digit = static_cast<unsigned char>(c - '0') < 10;
            const auto letter = static_cast<unsigned char>((c | 0x20) - 'a') < 6;
            run = static_cast<unsigned char>(run + (digit | letter));
        }
        total += run;
    }
    return total;
}

std::optional<std::uint64_t> HexDigits::Offset(std::uint64_t dataStart, std::uint64_t index)
{
    if (dataStart != m_start) {
        m_start = dataStart;
        m_ends.clear();
        m_counts.clear();
    }
    if (byteByByte)
        return OffsetByteByByte(index);
    while (m_counts.empty() || m_counts.back() <= index)
        if (!Extend())
            return std::nullopt;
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
    return std::nullopt;
}

bool HexDigits::Holds(std::uint64_t dataStart, std::uint64_t imageBytes)
{
    if (imageBytes == 0 || imageBytes > UINT64_MAX / 2)
        return false;
    return Offset(dataStart, 2 * imageBytes - 1).has_value();
}

bool HexDigits::Extend()
{
    const std::uint64_t size = m_bytes.Size();
    const std::uint64_t from = m_ends.empty() ? m_start : m_ends.back();
    if (from >= size)
        return false;
    const auto bytes = m_bytes.Range(from, std::min(size, from + kReadBlock));
    if (bytes.empty())
        return false;
    std::uint64_t count = m_counts.empty() ? 0 : m_counts.back();
    for (std::uint64_t at = 0; at < bytes.size(); at += kCountedBlock) {
        const std::uint64_t end = std::min<std::uint64_t>(bytes.size(), at + kCountedBlock);
        count += HexDigitCount(bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at)));
        m_ends.push_back(from + end);
        m_counts.push_back(count);
    }
    return true;
}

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
