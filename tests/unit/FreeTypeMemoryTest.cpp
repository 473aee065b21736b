// SPDX-License-Identifier: MIT
// FreeType's memory: whenever the heap stops serving, from a library's start to a glyph's
// first drawing, the reserve serves the rest, and the glyph is the one drawn with a heap.
#include "numbering/FreeTypeMemory.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

std::vector<FT_Byte> FontBytes()
{
    std::ifstream in(kIpaGothic, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Drawing {
    FT_Error error = 0;
    std::vector<std::uint8_t> bitmap;
    int width = 0, rows = 0;
};

// A library started, a face opened and sized and one glyph drawn, as a worker's first page
// does, with the heap serving served allocations and then refusing refused ones.
Drawing FirstGlyph(FreeTypeMemory& memory, const std::vector<FT_Byte>& font, long served, long refused)
{
    Drawing drawing;
    memory.RefuseHeapForTests(served, refused);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    drawing.error = FT_New_Library(memory.Memory(), &library);
    if (drawing.error == 0) {
        FT_Add_Default_Modules(library);
        drawing.error = FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face);
    }
    if (drawing.error == 0)
        drawing.error = FT_Set_Pixel_Sizes(face, 0, 40);
    if (drawing.error == 0)
        drawing.error = FT_Load_Glyph(face, FT_Get_Char_Index(face, U'8'), FT_LOAD_TARGET_MONO);
    if (drawing.error == 0)
        drawing.error = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
    if (drawing.error == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        drawing.width = static_cast<int>(b.width);
        drawing.rows = static_cast<int>(b.rows);
        const auto bytes = static_cast<std::size_t>(b.pitch < 0 ? -b.pitch : b.pitch) * b.rows;
        drawing.bitmap.assign(b.buffer, b.buffer + bytes);
    }
    if (face != nullptr)
        FT_Done_Face(face);
    if (library != nullptr)
        FT_Done_Library(library);
    memory.RefuseHeapForTests(0, 0);
    return drawing;
}

TEST(FreeTypeMemoryTest, AHeapThatStopsAnywhereLeavesTheFirstGlyphToTheReserve)
{
    const auto font = FontBytes();
    ASSERT_FALSE(font.empty()) << kIpaGothic;
    FreeTypeMemory memory;
    ASSERT_TRUE(memory.Ensure(kFreeTypeWorkBytes));
    const Drawing expected = FirstGlyph(memory, font, 0, 0);
    ASSERT_EQ(expected.error, 0);
    ASSERT_GT(expected.width * expected.rows, 0);

    // One refusal, after which FreeType's half-made state crashed a later glyph load, and
    // a heap that stays exhausted; from the first allocation to past the last the drawing makes.
    for (const long refused : {1L, -1L})
        for (long served = 0; served <= 120; ++served) {
            SCOPED_TRACE("heap refuses " + std::to_string(refused) + " after " + std::to_string(served));
            ASSERT_TRUE(memory.Ensure(kFreeTypeWorkBytes));
            const Drawing drawn = FirstGlyph(memory, font, served, refused);
            ASSERT_EQ(drawn.error, 0);
            EXPECT_EQ(drawn.width, expected.width);
            EXPECT_EQ(drawn.rows, expected.rows);
            EXPECT_TRUE(drawn.bitmap == expected.bitmap);
            // All of it was given back: the next worker's reserve is whole.
            EXPECT_EQ(memory.ReservedInUse(), 0u);
        }
}

TEST(FreeTypeMemoryTest, TheReserveKeepsWhatItHoldsThroughGrowingAndShrinkingAndJoinsWhatIsFreed)
{
    FreeTypeMemory memory;
    ASSERT_TRUE(memory.Ensure(1 << 16));
    memory.RefuseHeapForTests(0, -1);
    FT_Memory ft = memory.Memory();
    std::vector<void*> blocks;
    for (long size : {1L, 15L, 16L, 17L, 1000L, 4096L}) {
        void* block = ft->alloc(ft, size);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (2 * sizeof(std::size_t)), 0u);
        std::memset(block, static_cast<int>(size & 0xFF), static_cast<std::size_t>(size));
        blocks.push_back(block);
    }
    // Grown past its block and shrunk again, 1000 bytes keep their contents.
    void* grown = ft->realloc(ft, 1000, 20000, blocks[4]);
    ASSERT_NE(grown, nullptr);
    const std::vector<unsigned char> kept(1000, 1000 & 0xFF);
    EXPECT_EQ(std::memcmp(grown, kept.data(), kept.size()), 0);
    void* shrunk = ft->realloc(ft, 20000, 100, grown);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(std::memcmp(shrunk, kept.data(), 100), 0);
    blocks[4] = shrunk;
    // More than is left is refused, as the system would.
    EXPECT_EQ(ft->alloc(ft, 1 << 16), nullptr);
    // A larger reserve is not taken while this one is in use.
    EXPECT_FALSE(memory.Ensure(1 << 20));
    for (void* block : blocks)
        ft->free(ft, block);
    EXPECT_EQ(memory.ReservedInUse(), 0u);
    // Freed neighbours are one run again.
    void* whole = ft->alloc(ft, (1 << 16) - 16);
    EXPECT_NE(whole, nullptr);
    ft->free(ft, whole);
    memory.RefuseHeapForTests(0, 0);
    EXPECT_TRUE(memory.Ensure(1 << 20));
}

} // namespace
