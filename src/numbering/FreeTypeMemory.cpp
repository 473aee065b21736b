// SPDX-License-Identifier: MIT
#include "numbering/FreeTypeMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

// The reserve is a row of blocks, each a header and its bytes, covering it whole.
struct FreeTypeMemory::Header {
    std::size_t bytes; // after the header, a multiple of the header's size
    // 0 while the block is free, 1 once FromReserve has handed it out; Free sets it back.
    std::size_t used;
};

namespace {

// The header's size, which keeps every block as aligned as malloc's.
constexpr std::size_t kUnit = 2 * sizeof(std::size_t);

// Rounds up to a whole number of units: with a 16-byte unit, 1 gives 16, 16 stays 16 and 17 gives
// 32.
std::size_t RoundUp(std::size_t bytes) noexcept
{
    return (bytes + kUnit - 1) / kUnit * kUnit;
}

} // namespace

FreeTypeMemory::FreeTypeMemory() noexcept
{
    // The callbacks capture nothing, so they find their object through user. A copied record would
    // still point at the first object, which is why the class cannot be copied.
    m_memory.user = this;
    m_memory.alloc = [](FT_Memory memory, long size) -> void* {
        return static_cast<FreeTypeMemory*>(memory->user)->Allocate(static_cast<std::size_t>(size));
    };
    m_memory.free = [](FT_Memory memory, void* block) { static_cast<FreeTypeMemory*>(memory->user)->Free(block); };
    m_memory.realloc = [](FT_Memory memory, long oldSize, long newSize, void* block) -> void* {
        return static_cast<FreeTypeMemory*>(memory->user)
            ->Reallocate(block, static_cast<std::size_t>(oldSize), static_cast<std::size_t>(newSize));
    };
}

FreeTypeMemory::~FreeTypeMemory()
{
    std::free(m_reserve);
}

bool FreeTypeMemory::InReserve(const void* block) const noexcept
{
    // The address alone tells a reserve block from a heap one. A null block is never inside, so
    // Free passes it to std::free, which ignores it.
    const auto* p = static_cast<const unsigned char*>(block);
    return m_reserve != nullptr && p >= m_reserve && p < m_reserve + m_reserveBytes;
}

void FreeTypeMemory::JoinFreeAfter(Header* h, std::size_t at) noexcept
{
    // Stops at the first used block or at the reserve's end. With 16-byte headers, free blocks of
    // 32 and 48 bytes become one of 32 + 16 + 48 = 96, the second header turning into usable
    // bytes.
    for (std::size_t next = at + sizeof(Header) + h->bytes; next < m_reserveBytes;) {
        auto* n = reinterpret_cast<Header*>(m_reserve + next);
        if (n->used != 0)
            break;
        h->bytes += sizeof(Header) + n->bytes;
        next += sizeof(Header) + n->bytes;
    }
}

std::size_t FreeTypeMemory::LargestFreeRun() noexcept
{
    std::size_t largest = 0;
    for (std::size_t at = 0; at < m_reserveBytes;) {
        auto* h = reinterpret_cast<Header*>(m_reserve + at);
        if (h->used == 0) {
            // Free neighbours are joined as they are passed.
            JoinFreeAfter(h, at);
            largest = std::max(largest, h->bytes);
        }
        at += sizeof(Header) + h->bytes;
    }
    return largest;
}

void* FreeTypeMemory::FromReserve(std::size_t bytes) noexcept
{
    // Checked before rounding, so that a huge request cannot wrap round to a small one.
    if (m_reserve == nullptr || bytes > m_reserveBytes)
        return nullptr;
    // A request for no bytes still gets one unit, and so an address of its own.
    const std::size_t wanted = RoundUp(std::max<std::size_t>(bytes, 1));
    for (std::size_t at = 0; at < m_reserveBytes;) {
        auto* h = reinterpret_cast<Header*>(m_reserve + at);
        if (h->used == 0) {
            JoinFreeAfter(h, at);
            if (h->bytes >= wanted) {
                // Splits only when the rest can hold a header and at least one unit. With 16-byte
                // headers and 32 wanted, a block of 64 leaves a free one of 16, while a block of
                // 48 is handed out whole.
                if (h->bytes >= wanted + 2 * sizeof(Header)) {
                    auto* rest = reinterpret_cast<Header*>(m_reserve + at + sizeof(Header) + wanted);
                    rest->bytes = h->bytes - wanted - sizeof(Header);
                    rest->used = 0;
                    h->bytes = wanted;
                }
                h->used = 1;
                return h + 1;
            }
        }
        at += sizeof(Header) + h->bytes;
    }
    return nullptr;
}

bool FreeTypeMemory::Ensure(std::size_t bytes) noexcept
{
    const std::size_t wanted = RoundUp(bytes);
    if (m_reserve != nullptr && LargestFreeRun() >= wanted)
        return true;
    // Blocks handed out point into the reserve, so it can be replaced only when none is in use.
    if (ReservedInUse() != 0)
        return false;
    if (wanted > std::numeric_limits<std::size_t>::max() - sizeof(Header))
        return false;
    // Taken before the old reserve is freed, so a refusal leaves the old one as it was.
    auto* taken = static_cast<unsigned char*>(std::malloc(wanted + sizeof(Header)));
    if (taken == nullptr)
        return false;
    std::free(m_reserve);
    m_reserve = taken;
    m_reserveBytes = wanted + sizeof(Header);
    *reinterpret_cast<Header*>(m_reserve) = Header{wanted, 0};
    return true;
}

std::size_t FreeTypeMemory::ReservedInUse() const noexcept
{
    // Counts whole blocks as rounded, without their headers, so the sum can exceed what was asked
    // for.
    std::size_t inUse = 0;
    for (std::size_t at = 0; at < m_reserveBytes;) {
        const auto* h = reinterpret_cast<const Header*>(m_reserve + at);
        if (h->used != 0)
            inUse += h->bytes;
        at += sizeof(Header) + h->bytes;
    }
    return inUse;
}

bool FreeTypeMemory::HeapServes() noexcept
{
    // Served 2 and refused 1 answer true, true, false, then true from there on. A negative refused
    // is never counted down, so the refusal lasts.
    if (m_heapServed > 0) {
        --m_heapServed;
        return true;
    }
    if (m_heapRefused == 0)
        return true;
    if (m_heapRefused > 0)
        --m_heapRefused;
    return false;
}

void* FreeTypeMemory::Allocate(std::size_t bytes) noexcept
{
    if (void* block = HeapServes() ? std::malloc(bytes) : nullptr)
        return block;
    return FromReserve(bytes);
}

void FreeTypeMemory::Free(void* block) noexcept
{
    // Only marks the block free; the next walk through the reserve joins it with its free
    // neighbours.
    if (InReserve(block))
        (static_cast<Header*>(block) - 1)->used = 0;
    else
        std::free(block);
}

void* FreeTypeMemory::Reallocate(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept
{
    if (!InReserve(block)) {
        if (void* moved = HeapServes() ? std::realloc(block, newBytes) : nullptr)
            return moved;
    } else if ((static_cast<Header*>(block) - 1)->bytes >= newBytes) {
        // A block that shrinks stays where it is and keeps its full size.
        return block;
    }
    // Reached when the heap refused or the reserve block is too small. If this fails too, the old
    // block stays valid and still belongs to the caller.
    void* moved = Allocate(newBytes);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, std::min(oldBytes, newBytes));
    Free(block);
    return moved;
}
