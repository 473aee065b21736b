// SPDX-License-Identifier: MIT
#pragma once

#include <ft2build.h>
#include FT_SYSTEM_H

#include <cstddef>

// What FreeType may take beyond a glyph's bitmap while it starts, opens a face or loads and
// draws a glyph: measured at under 64 KiB (the hinting interpreter's first run) for Japanese
// and Latin fonts up to 1000 pixels.
constexpr std::size_t kFreeTypeWorkBytes = std::size_t{256} << 10;

// A FreeType library's memory: the C heap, and when that refuses, a reserve taken before
// FreeType is entered. FreeType does not survive every failed allocation (one refused while a
// size or its first glyph is set up can leave a half-made state that a later glyph load
// writes through), so a caller first makes sure the reserve can serve what the call may need,
// and fails for want of memory itself when not.
class FreeTypeMemory {
public:
    FreeTypeMemory() noexcept;
    ~FreeTypeMemory();
    FreeTypeMemory(const FreeTypeMemory&) = delete;
    FreeTypeMemory& operator=(const FreeTypeMemory&) = delete;

    // The FT_Memory to give FT_New_Library; it lives as long as this object.
    FT_Memory Memory() noexcept { return &m_memory; }

    // Whether the reserve has a free run of at least bytes, taking a larger reserve when this
    // one is too small and none of it is in use; false when the system refuses.
    bool Ensure(std::size_t bytes) noexcept;

    // The bytes the reserve serves now, for tests.
    std::size_t ReservedInUse() const noexcept;
    // Has the C heap serve served more allocations, then refuse refused (negative: all the
    // rest) as though exhausted, then serve again; for tests.
    void RefuseHeapForTests(long served, long refused) noexcept
    {
        m_heapServed = served;
        m_heapRefused = refused;
    }

    void* Allocate(std::size_t bytes) noexcept;
    void Free(void* block) noexcept;
    void* Reallocate(void* block, std::size_t oldBytes, std::size_t newBytes) noexcept;

private:
    struct Header;
    bool InReserve(const void* block) const noexcept;
    void* FromReserve(std::size_t bytes) noexcept;
    std::size_t LargestFreeRun() noexcept;
    // The free block at offset at joined with the free blocks that follow it.
    void JoinFreeAfter(Header* h, std::size_t at) noexcept;
    bool HeapServes() noexcept;

    FT_MemoryRec_ m_memory{};
    unsigned char* m_reserve = nullptr;
    std::size_t m_reserveBytes = 0;
    long m_heapServed = 0;
    long m_heapRefused = 0;
};
