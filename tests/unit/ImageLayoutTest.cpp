// SPDX-License-Identifier: MIT
// Where the grey samples of an image lie, and the end of the %ImageData: line.
#include "eps/ImageLayout.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using Fit = GreyImageLayout::Fit;

// With block size 1 the pad bytes follow each pixel; otherwise the pad rows follow each row of
// grey bytes, and samples stay one byte apart. Pixel (1,2) lies at 100 + 2 * 12 + 1 = 125 with two
// pad rows, and at 100 + 2 * 16 + 4 = 136 with three pad bytes a pixel.
TEST(ImageLayout, EachSupportedLayoutPutsTheGreySampleWhereThePixelsBytesBegin)
{
    // A 4 x 3 image from byte 100 of a file of 10000 bytes.
    struct Case {
        const char* what;
        int pad, block;
        std::uint64_t rowStride, sampleStep;
    };
    for (const Case c :
         {Case{"no pad, block size 1", 0, 1, 4, 1}, Case{"no pad, block size W", 0, 4, 4, 1},
          Case{"no pad, block size 3", 0, 3, 4, 1}, Case{"pad rows", 1, 4, 8, 1}, Case{"two pad rows", 2, 4, 12, 1},
          Case{"pad bytes after each pixel", 1, 1, 8, 2}, Case{"three pad bytes after each pixel", 3, 1, 16, 4}}) {
        const GreyImageLayout layout = LayOutGreyImage(4, 3, c.pad, c.block, 100, 10000);
        ASSERT_EQ(layout.fit, Fit::Inside) << c.what;
        EXPECT_EQ(layout.rowStride, c.rowStride) << c.what;
        EXPECT_EQ(layout.sampleStep, c.sampleStep) << c.what;
        EXPECT_EQ(layout.end, 100 + 3 * c.rowStride) << c.what;
        const std::uint64_t P = static_cast<std::uint64_t>(c.pad);
        for (std::uint64_t y = 0; y < 3; ++y)
            for (std::uint64_t x = 0; x < 4; ++x) {
                const std::uint64_t expected = c.block == 1 && c.pad > 0 ? (y * 4 + x) * (1 + P) : y * (1 + P) * 4 + x;
                EXPECT_EQ(layout.Offset(x, y), 100 + expected) << c.what << " " << x << "," << y;
            }
    }
}

TEST(ImageLayout, AnyOtherLayoutAndAnImageWithoutPixelsIsUnsupported)
{
    struct Case {
        int width, height, pad, block;
    };
    // With one pad channel, block sizes other than 1 and the width are refused, and a negative pad
    // is refused with either. A width of 0 or -1 fails even where the block size equals it.
    for (const Case c :
         {Case{4, 3, 1, 2}, Case{4, 3, 1, 5}, Case{4, 3, 1, 0}, Case{4, 3, 1, -1}, Case{4, 3, -1, 4}, Case{4, 3, -1, 1},
          Case{4, 3, INT_MIN, 4}, Case{0, 3, 0, 0}, Case{4, 0, 0, 4}, Case{-1, 3, 0, -1}, Case{4, -1, 0, 4}}) {
        const std::string what = std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                                 std::to_string(c.pad) + " " + std::to_string(c.block);
        EXPECT_FALSE(GreyLayoutSupported(c.width, c.height, c.pad, c.block)) << what;
        EXPECT_EQ(LayOutGreyImage(c.width, c.height, c.pad, c.block, 0, UINT64_MAX).fit, Fit::Unsupported) << what;
    }
}

TEST(ImageLayout, TheImageMustEndInsideTheFileWithoutOverflow)
{
    // 100 pixels of 2 bytes each are 200 bytes, which from byte 50 end exactly at 250.
    EXPECT_EQ(LayOutGreyImage(10, 10, 1, 1, 50, 250).fit, Fit::Inside); // to the last byte
    EXPECT_EQ(LayOutGreyImage(10, 10, 1, 1, 50, 249).fit, Fit::PastEnd);
    // Size minus start would wrap round to a huge unsigned number here and seem to leave room.
    EXPECT_EQ(LayOutGreyImage(10, 10, 0, 10, 251, 250).fit, Fit::PastEnd); // starts beyond the end
    // Products and sums that 64 bits cannot hold are past any end, never wrapped round.
    EXPECT_EQ(LayOutGreyImage(INT_MAX, INT_MAX, INT_MAX, 1, 0, UINT64_MAX).fit, Fit::PastEnd);
    // The product 4 * (2^31 - 1)^2 still fits in 64 bits; it is adding the start that overflows.
    EXPECT_EQ(LayOutGreyImage(INT_MAX, INT_MAX, 3, INT_MAX, UINT64_MAX - 10, UINT64_MAX).fit, Fit::PastEnd);
    EXPECT_EQ(LayOutGreyImage(INT_MAX, INT_MAX, 0, 1, 1, UINT64_MAX).fit, Fit::Inside);
}

TEST(ImageLayout, TheImageDataLineEndsAfterItsLineEnd)
{
    struct Case {
        const char* bytes;
        std::uint64_t end;
    };
    // The %ImageData: line is 17 bytes long, so the first case ends at 4 + 17 + 2 = 23. Just one
    // line end is taken, not the blank line after it, and without any the end is that of the
    // bytes. In the last case the first match counts, though it stands in mid-line.
    for (const Case c : {Case{"ab\r\n%ImageData: 1 \"k\"\r\nk\r\n", 23}, Case{"ab\r%ImageData: 1 \"k\"\rk\r", 21},
                         Case{"ab\n%ImageData: 1 \"k\"\nk\n", 21}, Case{"ab\n%ImageData: 1 \"k\"\n\nk\n", 21},
                         Case{"%ImageData: 1 \"k\"", 17}, Case{"x%ImageData: a\r\n%ImageData: b\r\n", 16}}) {
        const std::string s = c.bytes;
        const auto end = ImageDataLineEnd(reinterpret_cast<const unsigned char*>(s.data()), s.size());
        ASSERT_TRUE(end.has_value()) << testing::PrintToString(s);
        EXPECT_EQ(*end, c.end) << testing::PrintToString(s);
    }
    // The colon belongs to the keyword, so a line without it does not match.
    const std::string none = "%%EndComments\r\n%ImageData\r\n";
    EXPECT_FALSE(ImageDataLineEnd(reinterpret_cast<const unsigned char*>(none.data()), none.size()));
}

} // namespace
