// SPDX-License-Identifier: MIT
#include "proof/Raster.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

TEST(AreaAverage, EachPixelIsTheMeanOfItsArea)
{
    // 4 x 2 rows with a pad byte after each row (stride 5), reduced to 2 x 1.
    const std::uint8_t data[] = {0, 100, 200, 40, 9, 20, 80, 0, 0, 9};
    const Raster r = AreaAverage(data, 5, 1, 0, 0, 4, 2, 2, 1);
    ASSERT_EQ(r.width, 2);
    ASSERT_EQ(r.height, 1);
    EXPECT_EQ(r.At(0, 0), 50); // (0 + 100 + 20 + 80) / 4
    EXPECT_EQ(r.At(1, 0), 60); // (200 + 40 + 0 + 0) / 4

    // The same samples each followed by a pad byte (pixel-interleaved): step 2, row stride 8.
    const std::uint8_t interleaved[] = {0, 9, 100, 9, 200, 9, 40, 9, 20, 9, 80, 9, 0, 9, 0, 9};
    const Raster p = AreaAverage(interleaved, 8, 2, 0, 0, 4, 2, 2, 1);
    EXPECT_EQ(p.pixels, r.pixels);
}

TEST(AreaAverage, AThinStrokeKeepsItsWeightAsGrey)
{
    // A one-pixel black line on white, reduced eight times: point sampling would keep it whole
    // or lose it; the average shows it as a light grey in every reduced pixel it crosses.
    std::vector<std::uint8_t> image(64 * 64, 255);
    for (int y = 0; y < 64; ++y)
        image[static_cast<std::size_t>(y) * 64 + 13] = 0;
    const Raster r = AreaAverage(image.data(), 64, 1, 0, 0, 64, 64, 8, 8);
    ASSERT_EQ(r.width, 8);
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(r.At(1, y), 223) << y; // 255 * 7 / 8, rounded
        EXPECT_EQ(r.At(0, y), 255);
        EXPECT_EQ(r.At(2, y), 255);
    }
}

TEST(AreaAverage, CropsKeepsProportionsAndNeverEnlarges)
{
    std::vector<std::uint8_t> image(10 * 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image[static_cast<std::size_t>(y) * 10 + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(x * 10 + y);
    const Raster crop = AreaAverage(image.data(), 10, 1, 3, 4, 2, 3, 100, 100);
    ASSERT_EQ(crop.width, 2);
    ASSERT_EQ(crop.height, 3);
    EXPECT_EQ(crop.At(0, 0), 34);
    EXPECT_EQ(crop.At(1, 2), 46);

    struct Case {
        int width, height, maxWidth, maxHeight, fittedWidth, fittedHeight;
    };
    const Case cases[] = {
        {2480, 3508, 340, 481, 340, 481}, {2480, 3508, 1000, 481, 340, 481}, {100, 50, 400, 400, 100, 50},
        {3000, 10, 300, 300, 300, 1},     {0, 10, 300, 300, 0, 10},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        FitInside(c.width, c.height, c.maxWidth, c.maxHeight, w, h);
        EXPECT_EQ(w, c.fittedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.fittedHeight) << c.width << "x" << c.height;
    }
}

// Many rows to one result pixel: sums far past 16 bits, of white, black and between.
TEST(AreaAverage, TallReductionsKeepTheirMean)
{
    for (const int rows : {256, 257, 258, 1000, 70000}) {
        for (const auto& [even, odd, mean] :
             {std::tuple{255, 255, 255}, std::tuple{0, 0, 0}, std::tuple{255, 101, 178}}) {
            std::vector<std::uint8_t> column(static_cast<std::size_t>(rows));
            for (int y = 0; y < rows; ++y)
                column[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(y % 2 == 0 ? even : odd);
            const Raster out = AreaAverage(column.data(), 1, 1, 0, 0, 1, rows, 1, 1);
            ASSERT_EQ(out.width, 1) << rows;
            ASSERT_EQ(out.height, 1) << rows;
            EXPECT_EQ(out.At(0, 0), mean) << rows << " rows of " << even << " and " << odd;
        }
    }
}

} // namespace
