// SPDX-License-Identifier: MIT
#include "numbering/DctStamp.h"
#include "eps/Ascii85.h"
#include "support/RealEps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Checks that stamping a number into a JPEG leaves the rest of the picture alone. Encode builds a
// stream from a recipe, or RealJpeg takes one out of an EPS file; DctPage draws a Number on it and
// writes a copy. Source and copy are then compared as coefficients, block by block, and for the
// built streams also as decoded pixels. The blocks that DctPage reports as changed decide which
// differences are allowed, so Draw has to come before Changed and Write.
struct Recipe {
    std::string name;
    J_COLOR_SPACE input;  // the samples given to libjpeg
    J_COLOR_SPACE stored; // the stream's colour space
    // Encode gives the other components 1x1, apart from the fourth of YCCK, so 2, 2 halves Cb and
    // Cr in both directions and 2, 1 only across.
    int h = 1, v = 1;     // the first component's sampling
    bool optimise = false;
    bool progressive = false;
};

// Any space not named here counts as three channels, which fits the RGB and YCbCr of the recipes.
int ChannelsOf(J_COLOR_SPACE space)
{
    return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK || space == JCS_YCCK ? 4 : 3;
}

// A picture that differs everywhere: gradients and a little texture in each channel.
std::uint8_t Sample(int x, int y, int c)
{
    // With c at most 3 the factor 5 - c stays positive, so the sum is never negative. For x 10, y
    // 2, c 1: 40 + 8 + (127 % 23) * 3 = 84.
    return static_cast<std::uint8_t>((x * (3 + c) + y * (5 - c) + ((x * 7 + y * 13 + c * 31) % 23) * 3) % 256);
}

Bytes Encode(const Recipe& recipe, int width, int height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error manager must be in place before the create call, which may already report through
    // it. The standard one ends the process on a fatal error, so a recipe libjpeg rejects stops
    // the whole test program.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the memory itself and enlarges it as needed;
    // freeing it is left to the caller.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = ChannelsOf(recipe.input);
    info.in_color_space = recipe.input;
    // The defaults are derived from in_color_space, so that must be set first.
    jpeg_set_defaults(&info);
    // This call also resets every component's sampling factors, so the recipe's own can only be
    // set after it.
    jpeg_set_colorspace(&info, recipe.stored);
    jpeg_set_quality(&info, 85, TRUE);
    info.comp_info[0].h_samp_factor = recipe.h;
    info.comp_info[0].v_samp_factor = recipe.v;
    for (int c = 1; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    // The fourth component, K, is kept at the resolution of Y, so that only Cb and Cr are
    // subsampled.
    if (recipe.stored == JCS_YCCK)
        info.comp_info[3].h_samp_factor = recipe.h, info.comp_info[3].v_samp_factor = recipe.v;
    info.optimize_coding = recipe.optimise ? TRUE : FALSE;
    // The scan script is built from the component count and the stored colour space, so both must
    // be final by now.
    if (recipe.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const int channels = info.input_components;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                row[static_cast<std::size_t>(x * channels + c)] = Sample(x, y, c);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Only jpeg_finish_compress stores the final address and length in out and size, so the copy
    // is taken after it and before the buffer is freed.
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The pixels as a PostScript DCTDecode gives them: grey, RGB or CMYK, interleaved.
struct Decoded {
    int width = 0, height = 0, channels = 0;
    Bytes pixels;
    const unsigned char* At(int x, int y) const
    {
        // Points at the first channel of the pixel. In a picture 83 wide with 3 channels, (2, 1)
        // is at (83 + 2) * 3 = 255.
        return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * channels;
    }
};

Decoded Decode(const Bytes& jpeg)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // The output space has to be chosen between reading the header and starting to decompress.
    // YCCK comes out as CMYK, because libjpeg does not turn four-component data into RGB.
    const J_COLOR_SPACE space = info.jpeg_color_space;
    info.out_color_space = space == JCS_GRAYSCALE                   ? JCS_GRAYSCALE
                           : space == JCS_YCbCr || space == JCS_RGB ? JCS_RGB
                                                                    : JCS_CMYK;
    jpeg_start_decompress(&info);
    Decoded decoded{
        static_cast<int>(info.output_width), static_cast<int>(info.output_height), info.output_components, {}};
    decoded.pixels.resize(static_cast<std::size_t>(decoded.width) * decoded.height * decoded.channels);
    // jpeg_read_scanlines advances output_scanline, which ends the loop and also gives the place
    // of the next row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {decoded.pixels.data() +
                            static_cast<std::size_t>(info.output_scanline) * decoded.width * decoded.channels};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return decoded;
}

// The ink and paper of the number's stand-in: a square of digit with a halo around it.
struct Number {
    PixelRect area;
    PixelRect digit;
    int channels = 1;
    bool cmyk = false;

    // Right and bottom are exclusive: a digit of {27, 19, 44, 31} has ink at x 27 to 43 and y 19
    // to 30.
    bool Ink(long long x, long long y) const
    {
        return x >= digit.left && x < digit.right && y >= digit.top && y < digit.bottom;
    }
    PixelTarget Target() const
    {
        // The lambda holds a copy of the Number, so it stays valid after the Number is gone.
        // Outside the area it returns false and leaves samples untouched; inside, ink is full K
        // for CMYK and 0 in each channel otherwise.
        return [*this](long long x, long long y, std::uint8_t* samples) {
            if (x < area.left || x >= area.right || y < area.top || y >= area.bottom)
                return false;
            const bool ink = Ink(x, y);
            for (int c = 0; c < channels; ++c)
                samples[c] = cmyk ? (ink && c == 3 ? 255 : 0) : (ink ? 0 : 255);
            return true;
        };
    }
};

// Whether pixel (x, y) lies in a changed block of any component, or within reach of one through
// the upsampling of a subsampled component (one of its samples on each side).
bool NearChanged(const DctPage& page, const DctCoefficients& layout, long long x, long long y)
{
    for (const DctBlock& block : page.Changed()) {
        const auto& comp = layout.components[static_cast<std::size_t>(block.component)];
        // Pixels covered by one sample of the component. For Cb in 4:2:0 both are 2, so its block
        // column 1 covers x 16 to 31, and 14 to 33 with the reach added.
        const long long sx = layout.maxH / comp.h, sy = layout.maxV / comp.v;
        // libjpeg's smooth upsampling blends neighbouring samples, so a changed block can alter
        // pixels one sample beyond its edge. A component at full resolution has no such spill.
        const long long reachX = sx > 1 ? sx : 0, reachY = sy > 1 ? sy : 0;
        const long long left = block.column * 8 * sx - reachX, right = (block.column + 1) * 8 * sx + reachX;
        const long long top = block.row * 8 * sy - reachY, bottom = (block.row + 1) * 8 * sy + reachY;
        if (x >= left && x < right && y >= top && y < bottom)
            return true;
    }
    return false;
}

// Every block but the changed ones has the source's coefficients; every changed one lies under
// the area.
void ExpectOnlyTheNumbersBlocksChanged(const DctPage& page, const DctCoefficients& before, const DctCoefficients& after,
                                       const PixelRect& area, const std::string& name)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(before.components.size(), after.components.size()) << name;
    for (std::size_t c = 0; c < before.components.size(); ++c) {
        const auto& a = before.components[c];
        const auto& b = after.components[c];
        ASSERT_EQ(a.values.size(), b.values.size()) << name;
        for (int row = 0; row < a.rows; ++row)
            for (int column = 0; column < a.columns; ++column) {
                // Blocks are stored row by row with 64 coefficients each: with 11 columns, row 1,
                // column 2 starts at (11 + 2) * 64 = 832.
                const auto at = (static_cast<std::size_t>(row) * a.columns + column) * 64;
                const bool same =
                    std::equal(a.values.begin() + static_cast<long>(at), a.values.begin() + static_cast<long>(at + 64),
                               b.values.begin() + static_cast<long>(at));
                const DctBlock block{static_cast<int>(c), column, row};
                const bool changed =
                    std::find(page.Changed().begin(), page.Changed().end(), block) != page.Changed().end();
                // A block reported as changed may still hold equal coefficients; for those only
                // the position is checked.
                if (!changed) {
                    EXPECT_TRUE(same) << name << ": component " << c << " block " << column << "," << row;
                    continue;
                }
                // Block size in pixels, 16 for Cb in 4:2:0. Against an area from x 21 to 50,
                // column 0 (0 to 16) misses, while columns 1 to 3 (16 to 64) overlap.
                const long long sx = before.maxH / a.h * 8, sy = before.maxV / a.v * 8;
                EXPECT_TRUE(column * sx < area.right && (column + 1) * sx > area.left && row * sy < area.bottom &&
                            (row + 1) * sy > area.top)
                    << name << ": a changed block outside the number";
            }
    }
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The JPEG stream of a real page, which Photoshop wraps in ASCII85.
Bytes RealJpeg(const std::string& name)
{
    const Bytes file = ReadFile(RealEps(name));
    const std::string all(file.begin(), file.end());
    // The last occurrence is taken, and 12 is the length of the searched text including its line
    // end, so start is the first byte of the data.
    const std::size_t start = all.rfind("beginimage\r\n") + 12;
    const auto data = DecodeAscii85(std::span<const unsigned char>(file).subspan(start));
    // A failed decode becomes an empty stream, which the calling test asserts against.
    return data ? data->bytes : Bytes{};
}

} // namespace

TEST(DctStamp, OnlyTheBlocksUnderTheNumberChangeAndThePixelsOutsideThemStay)
{
    const std::vector<Recipe> recipes = {
        {"grey", JCS_GRAYSCALE, JCS_GRAYSCALE},
        {"YCbCr 4:4:4", JCS_RGB, JCS_YCbCr},
        {"YCbCr 4:2:0", JCS_RGB, JCS_YCbCr, 2, 2},
        {"YCbCr 4:2:2 with tables of its own", JCS_RGB, JCS_YCbCr, 2, 1, true},
        {"RGB (Adobe, no transform)", JCS_RGB, JCS_RGB},
        {"CMYK (Adobe)", JCS_CMYK, JCS_CMYK},
        {"YCCK (Adobe) 4:2:0", JCS_CMYK, JCS_YCCK, 2, 2},
        {"progressive YCbCr 4:2:0", JCS_RGB, JCS_YCbCr, 2, 2, true, true},
    };
    // Neither side is a multiple of 8 or 16, so the right and bottom edges have partly filled
    // blocks.
    const int W = 83, H = 61;
    for (const Recipe& recipe : recipes) {
        const Bytes source = Encode(recipe, W, H);
        DctPage page(source);
        ASSERT_TRUE(page.Refusal().empty()) << recipe.name << ": " << page.Refusal();
        EXPECT_EQ(page.Width(), W);
        EXPECT_EQ(page.Height(), H);
        EXPECT_EQ(page.StreamBytes(), source.size());
        const bool cmyk = recipe.input == JCS_CMYK;
        const Number number{{21, 13, 50, 37}, {27, 19, 44, 31}, page.Channels(), cmyk};
        ASSERT_EQ(page.Channels(), ChannelsOf(recipe.input)) << recipe.name;
        page.Draw(number.area, number.Target());
        EXPECT_FALSE(page.Changed().empty()) << recipe.name;
        std::string why;
        const Bytes copy = page.Write(why);
        ASSERT_FALSE(copy.empty()) << recipe.name << ": " << why;
        const DctCoefficients before = ReadDctCoefficients(source), after = ReadDctCoefficients(copy);
        ExpectOnlyTheNumbersBlocksChanged(page, before, after, number.area, recipe.name);

        const Decoded was = Decode(source), now = Decode(copy);
        ASSERT_EQ(now.pixels.size(), was.pixels.size()) << recipe.name;
        long long differing = 0, inkSum = 0, inkCount = 0, paperSum = 0, paperCount = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Pixels must match exactly here, since unchanged coefficients decode to the same
                // values.
                if (!NearChanged(page, before, x, y))
                    differing += std::equal(was.At(x, y), was.At(x, y) + was.channels, now.At(x, y)) ? 0 : 1;
                if (x < number.area.left || x >= number.area.right || y < number.area.top || y >= number.area.bottom)
                    continue;
                // How dark the pixel is: K for CMYK, else the mean's distance from white.
                int dark = 0;
                for (int c = 0; c < now.channels; ++c)
                    dark += cmyk ? (c == 3 ? now.At(x, y)[c] : 0) : 255 - now.At(x, y)[c];
                dark = cmyk ? dark : dark / now.channels;
                if (number.Ink(x, y))
                    inkSum += dark, ++inkCount;
                else
                    paperSum += dark, ++paperCount;
            }
        EXPECT_EQ(differing, 0) << recipe.name << ": pixels changed outside the number's blocks";
        // Averages are compared with some slack because quantisation blurs the square: ink aims at
        // 255 and paper at 0. The 204 ink and 492 paper pixels keep both divisors above zero.
        EXPECT_GT(inkSum / inkCount, 200) << recipe.name << ": the digit is dark";
        EXPECT_LT(paperSum / paperCount, 40) << recipe.name << ": the halo is light";
    }
}

TEST(DctStamp, TheRealJpegPagesAreChangedOnlyUnderTheNumber)
{
    struct Case {
        std::string file;
        int width, height, channels;
        PixelRect area;
    };
    // Sizes and channel counts are written out by hand, so they check what DctPage reads from the
    // stream.
    const std::vector<Case> cases = {
        {"mde_8x4x8bit-Grayscale.eps", 8, 4, 1, {2, 1, 6, 3}},
        {"exiv2_photoshop-e9-win.eps", 1890, 1417, 3, {900, 1300, 1000, 1370}},
    };
    for (const Case& c : cases) {
        const Bytes source = RealJpeg(c.file);
        ASSERT_FALSE(source.empty()) << c.file;
        DctPage page(source);
        ASSERT_TRUE(page.Refusal().empty()) << c.file << ": " << page.Refusal();
        EXPECT_EQ(page.Width(), c.width);
        EXPECT_EQ(page.Height(), c.height);
        EXPECT_EQ(page.Channels(), c.channels);
        // The digit is the area less one pixel on each side, for the second page {901, 1301, 999,
        // 1369}. The cmyk flag keeps its default, as these pages have one or three channels.
        const Number number{c.area, {c.area.left + 1, c.area.top + 1, c.area.right - 1, c.area.bottom - 1}, c.channels};
        page.Draw(number.area, number.Target());
        std::string why;
        const Bytes copy = page.Write(why);
        ASSERT_FALSE(copy.empty()) << c.file << ": " << why;
        ExpectOnlyTheNumbersBlocksChanged(page, ReadDctCoefficients(source), ReadDctCoefficients(copy), c.area, c.file);
        // The markers before the frame, Photoshop's Adobe one among them, are the source's.
        EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 4), Bytes(source.begin(), source.begin() + 4)) << c.file;
    }
}

TEST(DctStamp, StreamsLibjpegCannotReadWholeAreRefused)
{
    const Bytes whole = Encode({"grey", JCS_GRAYSCALE, JCS_GRAYSCALE}, 40, 40);
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"cut short", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2))},
        {"no JPEG at all", Bytes(100, 'x')},
        {"empty", {}},
    };
    // A refusal must show in both places: Refusal after construction, and Write, which has to
    // return nothing and fill in why.
    for (const auto& [name, bytes] : cases) {
        DctPage page(bytes);
        EXPECT_FALSE(page.Refusal().empty()) << name;
        std::string why;
        EXPECT_TRUE(page.Write(why).empty()) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
}
