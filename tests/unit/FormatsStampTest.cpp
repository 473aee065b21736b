// SPDX-License-Identifier: MIT
// The formats beyond grey binary: where their samples lie, how the prolog says they are drawn,
// what each role writes, ASCII hex rewritten in place, and what the list and the stamp refuse.
#include "eps/AnalyseEps.h"
#include "eps/HexData.h"
#include "eps/ImageLayout.h"
#include "eps/SampleDecode.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "numbering/SampleRoles.h"
#include "numbering/Verify.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "proof/PageThumb.h"
#include "support/EpsBuilder.h"
#include "support/RealEps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::span<const unsigned char> Bytes(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(FormatsLayout, EachColourAndBitmapLayoutFindsEveryChannelOfEveryPixel)
{
    // A 5 x 3 image; the expected data byte of channel c of pixel (x, y).
    struct Case {
        const char* what;
        ImageShape shape;
        std::uint64_t (*byte)(std::uint64_t x, std::uint64_t y, std::uint64_t c);
        std::uint64_t imageBytes;
    };
    const Case cases[] = {
        {"RGB by pixel", {5, 3, 8, 3, 0, 1}, [](auto x, auto y, auto c) { return (y * 5 + x) * 3 + c; }, 45},
        {"RGB by pixel, a pad byte",
         {5, 3, 8, 3, 1, 1},
         [](auto x, auto y, auto c) { return (y * 5 + x) * 4 + c; },
         60},
        {"RGB by line, a pad row", {5, 3, 8, 3, 1, 5}, [](auto x, auto y, auto c) { return y * 20 + c * 5 + x; }, 60},
        {"CMYK by pixel", {5, 3, 8, 4, 0, 1}, [](auto x, auto y, auto c) { return (y * 5 + x) * 4 + c; }, 60},
        {"CMYK by line, two pad rows",
         {5, 3, 8, 4, 2, 5},
         [](auto x, auto y, auto c) { return y * 30 + c * 5 + x; },
         90},
        {"grey by line, a pad row", {5, 3, 8, 1, 1, 5}, [](auto x, auto y, auto) { return y * 10 + x; }, 30},
        {"bitmap, one byte a row", {5, 3, 1, 1, 0, 1}, [](auto x, auto y, auto) { return y + x / 8; }, 3},
    };
    for (const Case& c : cases) {
        const ImageLayout layout = LayOutImage(c.shape, c.imageBytes);
        ASSERT_TRUE(layout.Inside()) << c.what;
        EXPECT_EQ(layout.imageBytes, c.imageBytes) << c.what;
        EXPECT_FALSE(LayOutImage(c.shape, c.imageBytes - 1).Inside()) << c.what;
        for (std::uint64_t y = 0; y < 3; ++y)
            for (std::uint64_t x = 0; x < 5; ++x)
                for (std::uint64_t k = 0; k < static_cast<std::uint64_t>(c.shape.channels); ++k)
                    EXPECT_EQ(layout.Byte(x, y, k), c.byte(x, y, k)) << c.what << " " << x << "," << y << " " << k;
    }
    // Rows of 13 bytes for 100 pixels, the leftmost pixel in the top bit.
    const ImageLayout wide = LayOutImage({100, 67, 1, 1, 0, 13}, 13 * 67);
    ASSERT_TRUE(wide.Inside());
    EXPECT_EQ(wide.Byte(99, 66, 0), 66u * 13 + 12);
    EXPECT_EQ(ImageLayout::BitMask(96), 0x80);
    EXPECT_EQ(ImageLayout::BitMask(99), 0x10);
}

TEST(FormatsLayout, LayoutsTheStampCannotFindAreUnsupported)
{
    for (const ImageShape shape : {
             ImageShape{5, 3, 8, 3, 0, 2},  // a block size neither 1 nor W
             ImageShape{5, 3, 16, 3, 0, 1}, // 16-bit samples
             ImageShape{5, 3, 8, 2, 0, 1},  // two channels (multichannel, duotone)
             ImageShape{5, 3, 1, 1, 0, 2},  // bitmap rows not ceil(W / 8) bytes
             ImageShape{5, 3, 1, 1, 1, 1},  // bitmap with a pad channel
             ImageShape{5, 3, 1, 3, 0, 1},  // one-bit colour
             ImageShape{0, 3, 8, 3, 0, 1},  // no pixel
             ImageShape{5, 3, 8, 4, -1, 5}, // negative pad
         })
        EXPECT_FALSE(ImageLayoutSupported(shape)) << shape.width << " " << shape.bits << " " << shape.channels << " "
                                                  << shape.padChannels << " " << shape.blockSize;
}

TEST(FormatsDecode, ThePrologTellsHowTheSamplesAreDrawnOrNothingIsGuessed)
{
    struct Case {
        const char* header;
        int kind;
        SampleDecode decode;
    };
    const Case cases[] = {
        // Photoshop's bitmap: DeviceGray, Decode [0 1].
        {"/DeviceGray\rsetcolorspace\r/BitsPerComponent 1 def\r/Decode [0 1] def\r", ColorBitmap, DecodeDirect},
        {"/DeviceGray setcolorspace /Decode [1 0] def", ColorBitmap, DecodeInverted},
        {"/Decode [0 1] def", ColorBitmap, DecodeUnread},                             // no colour space
        {"/DeviceGray setcolorspace", ColorBitmap, DecodeUnread},                     // no Decode
        {"/DeviceGray setcolorspace /Decode [0 0.5] def", ColorBitmap, DecodeUnread}, // neither way round
        // Photoshop's RGB: the colour Decode, and a grey one for separations that does not count.
        {"/DeviceRGB\r} {/DeviceGray} ifelse\r{/Decode [0 1 0 1 0 1] def\r}{/Decode [0 1] def\r", ColorRgb,
         DecodeDirect},
        {"/DeviceRGB setcolorspace /Decode [0 1 1 0 0 1] def", ColorRgb, DecodeUnread},
        {"/DeviceCMYK setcolorspace /Decode [1 0 1 0 1 0 1 0] def", ColorCmyk, DecodeInverted},
        {"/DeviceCMYK setcolorspace /Decode [ 0 1 0 1 0 1 0 1 ] def", ColorCmyk, DecodeDirect},
        {"/DeviceCMYK setcolorspace /Decode [0 1 0 1 0 1] def", ColorCmyk, DecodeUnread}, // three channels' array
        // Pillow's writer: no Decode, the level 1 operator with its default.
        {"{ currentfile buf readhexstring pop } bind\nfalse 4 colorimage\n", ColorCmyk, DecodeDirect},
        {"false 3 colorimage", ColorRgb, DecodeDirect},
        {"false 3 colorimage", ColorCmyk, DecodeUnread},
        {"", ColorCmyk, DecodeUnread},
        {"/DeviceGray setcolorspace /Decode [0 1] def", ColorGrey, DecodeUnread},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadSampleDecode(Bytes(c.header), c.kind), c.decode) << c.header;
    EXPECT_TRUE(NamesPlateFiles(Bytes("%%EndComments\r%%PlateFile: (Cyan) EPS #48213 65110\r")));
    EXPECT_TRUE(NamesPlateFiles(Bytes("%%CyanPlate: page.C\r")));
    EXPECT_FALSE(NamesPlateFiles(Bytes("%%EndComments\r")));
}

TEST(FormatsDecode, TheRealPhotoshopPagesSayHowTheirSamplesAreDrawn)
{
    struct Case {
        const char* file;
        int kind, decode;
        bool numbered; // with all formats
    };
    for (const Case c : {Case{"pillow_binary_preview_map.eps", ColorRgb, DecodeDirect, true},
                         Case{"exiv2_photoshop-cs5-binary.eps", ColorRgb, DecodeDirect, true},
                         Case{"exiv2_photoshop-cs5-ascii.eps", ColorRgb, DecodeDirect, true},
                         Case{"pillow_1.eps", ColorBitmap, DecodeDirect, true}, // ASCII85
                         Case{"pillow_1_binary.eps", ColorBitmap, DecodeDirect, true},
                         Case{"exiv2_photoshop-e9-win.eps", ColorRgb, DecodeDirect, true}, // JPEG
                         // Pillow's writer: hex data read by readhexstring, marked binary.
                         Case{"pillow_sample_cmyk.eps", ColorCmyk, DecodeDirect, false}}) {
        PageRecord page;
        page.m_sourcePath = RealEps(c.file);
        AnalyseEpsFile(page.m_sourcePath, page);
        EXPECT_EQ(page.m_colorKind, c.kind) << c.file;
        EXPECT_EQ(page.m_sampleDecode, c.decode) << c.file;
        EXPECT_FALSE(DescribeRow(0, page).processable) << c.file;
        const PageRow row = DescribeRow(0, page, PageFormats::All);
        EXPECT_EQ(row.processable, c.numbered) << c.file << ": " << RejectionReason(row);
    }
}

TEST(FormatsRoles, InkIsBlackAndPaperWhiteInEveryColourSpaceEitherWayRound)
{
    struct Case {
        int kind, decode;
        std::array<std::uint8_t, 4> ink, paper;
    };
    const Case cases[] = {
        {ColorGrey, DecodeUnread, {0, 0, 0, 0}, {255, 255, 255, 255}},
        {ColorRgb, DecodeDirect, {0, 0, 0, 0}, {255, 255, 255, 255}},
        {ColorRgb, DecodeInverted, {255, 255, 255, 255}, {0, 0, 0, 0}},
        {ColorCmyk, DecodeDirect, {0, 0, 0, 255}, {0, 0, 0, 0}},
        {ColorCmyk, DecodeInverted, {255, 255, 255, 0}, {255, 255, 255, 255}},
        {ColorBitmap, DecodeDirect, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {ColorBitmap, DecodeInverted, {1, 1, 1, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const RoleSamples samples = SamplesOf(c.kind, c.decode);
        EXPECT_EQ(samples.ink, c.ink) << c.kind << " " << c.decode;
        EXPECT_EQ(samples.paper, c.paper) << c.kind << " " << c.decode;
    }
}

TEST(FormatsRoles, TheCompositingWritesTheColourChannelsAndBitsAndLeavesPadsAlone)
{
    NumberMask mask;
    mask.left = 1;
    mask.top = 0;
    mask.width = 2;
    mask.height = 1;
    mask.levels = {kMaskDigit, kMaskHalo};
    // RGB by line with a pad row, 4 x 1: R row, G row, B row, pad row.
    const ImageLayout rgb = LayOutImage({4, 1, 8, 3, 1, 4}, 16);
    std::vector<unsigned char> data(16, 0x77);
    CompositeSamples(mask, rgb, SamplesOf(ColorRgb, DecodeDirect), data.data(), 0, 0, 4, 0, 1);
    EXPECT_EQ(data, (std::vector<unsigned char>{0x77, 0, 255, 0x77, 0x77, 0, 255, 0x77, 0x77, 0, 255, 0x77, 0x77, 0x77,
                                                0x77, 0x77}));
    // A bitmap row of 10 pixels in 2 bytes: pixel 1 black (0), pixel 2 white (1).
    const ImageLayout bits = LayOutImage({10, 1, 1, 1, 0, 2}, 2);
    std::vector<unsigned char> row{0b11000000, 0b01000000};
    CompositeSamples(mask, bits, SamplesOf(ColorBitmap, DecodeDirect), row.data(), 0, 0, 10, 0, 1);
    EXPECT_EQ(row, (std::vector<unsigned char>{0b10100000, 0b01000000}));
}

TEST(FormatsHex, DigitsAreRewrittenInPlaceInTheFilesCaseAndNothingElseMoves)
{
    struct Case {
        std::string raw;
        std::vector<unsigned char> bytes;
        bool upper;
        std::string expected;
    };
    const Case cases[] = {
        {"FF\rFF\r", {0x00, 0xFF}, true, "00\rFF\r"},
        {"ff\nf\nf", {0xFF, 0xA0}, false, "ff\na\n0"}, // a pair split by a line end
        {"Ff0a", {0xFF, 0x0B}, false, "Ff0b"},         // an unchanged digit keeps its odd case
        {"7F 80", {0x7F, 0xC0}, true, "7F C0"},
    };
    for (const Case& c : cases) {
        std::string raw = c.raw;
        std::vector<unsigned char> decoded(c.bytes.size());
        ASSERT_TRUE(DecodeHex(Bytes(raw), decoded)) << c.raw;
        std::span<unsigned char> span(reinterpret_cast<unsigned char*>(raw.data()), raw.size());
        EncodeHexInPlace(span, c.bytes, c.upper);
        EXPECT_EQ(raw, c.expected) << c.raw;
        EXPECT_EQ(raw.size(), c.raw.size());
    }
    std::vector<unsigned char> two(2);
    EXPECT_FALSE(DecodeHex(Bytes("FF\r"), two));
    EXPECT_TRUE(HexLettersUpper(Bytes("00\r0A")));
    EXPECT_FALSE(HexLettersUpper(Bytes("00\r0a")));
}

class FormatsRefused : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};

    // The page's row under the formats and what the stamp does to a copy of it.
    PageRow Try(const EpsRecipe& recipe, const std::string& hide, std::vector<std::string>& messages, bool& unchanged,
                PageFormats formats = PageFormats::All, const std::string& readOperator = {})
    {
        std::string bytes = BuildEps(recipe).bytes;
        // A word of the prolog taken out of the reader's sight.
        for (std::size_t at = 0; !hide.empty() && (at = bytes.find(hide, at)) != std::string::npos;)
            bytes[at + 1] = 'X';
        // The prolog's read operator replaced, the data as it was.
        if (const std::size_t at = bytes.find(" readstring "); !readOperator.empty() && at != std::string::npos)
            bytes.replace(at + 1, std::strlen("readstring"), readOperator);
        const std::string source = dir.File("page.eps");
        const std::string copy = dir.File("copy.eps");
        WriteFile(source, bytes);
        WriteFile(copy, bytes);
        doc.SetUpPages(4);
        doc.m_numbering.m_formats = formats;
        doc.AssignPaths(0, {source});
        const PageRow row = RefreshRows(doc)[0];
        messages = StampPage(RequestFor(doc, 0, StampAtPath{}, copy)).messages;
        unchanged = ReadFile(copy) == bytes;
        return row;
    }
};

TEST_F(FormatsRefused, WhatCannotBeRewrittenInPlaceIsListedWithItsReasonAndCopiedAsItIs)
{
    struct Case {
        const char* what;
        EpsRecipe recipe;
        const char* reason; // in the list's reasons
        std::string hide = {};
    };
    EpsRecipe rgb;
    rgb.mode = 3;
    rgb.blockSize = 1;
    EpsRecipe deep = rgb;
    deep.bitsPerChannel = 16;
    EpsRecipe unread = rgb;
    unread.mode = 4;
    EpsRecipe dcs = rgb;
    dcs.mode = 4;
    dcs.extraHeader = "%%PlateFile: (Cyan) EPS #48213 65110\r\n";
    EpsRecipe duotone;
    duotone.mode = 2;
    const Case cases[] = {
        {"16-bit samples", deep, "ビット数: 16"},
        {"CMYK drawn without a Decode", unread, "色の向き: 不明", "/Decode"},
        {"CMYK in no colour space it sets", unread, "色の向き: 不明", "/DeviceCMYK"},
        {"a DCS page", dcs, "DCS"},
        {"mode 2 (duotone, multichannel)", duotone, "色: 不明"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> messages;
        bool unchanged = false;
        const PageRow row = Try(c.recipe, c.hide, messages, unchanged);
        EXPECT_FALSE(row.processable) << c.what;
        EXPECT_NE(RejectionReason(row).find(c.reason), std::string::npos) << c.what << ": " << RejectionReason(row);
        EXPECT_EQ(messages.size(), 1u) << c.what;
        EXPECT_TRUE(unchanged) << c.what;
    }
}

// A page whose %ImageData: says ASCII85 or JPEG but whose data is neither: with an end ("~>") it is
// listed as numbered (the analysis does not decode the data) and copied as it is, with why, by the
// stamp; without one it is cut short in the list and for the stamp; under the grey choice it is
// refused in the list.
TEST_F(FormatsRefused, Ascii85OrJpegDataThatDoesNotDecodeIsCopiedAsItIsWithWhy)
{
    struct Case {
        const char* what;
        int encoding;
        const char* reason;
    };
    for (const Case& c : {Case{"ASCII85", 7, "ASCII85データ"}, Case{"JPEG", 3, "JPEGデータ"}})
        for (const bool ended : {true, false}) {
            EpsRecipe recipe;
            recipe.mode = 3;
            recipe.blockSize = 1;
            recipe.encoding = c.encoding;
            std::string bytes = BuildEps(recipe).bytes;
            if (ended)
                bytes.insert(bytes.rfind("%%EndBinary"), "~>\r\n");
            const std::string source = dir.File("page.eps");
            const std::string copy = dir.File("copy.eps");
            WriteFile(source, bytes);
            WriteFile(copy, bytes);
            doc.SetUpPages(4);
            doc.AssignPaths(0, {source});
            for (const PageFormats formats : {PageFormats::All, PageFormats::Grey}) {
                doc.m_numbering.m_formats = formats;
                const PageRow row = RefreshRows(doc)[0];
                const std::vector<std::string> messages = StampPage(RequestFor(doc, 0, StampAtPath{}, copy)).messages;
                EXPECT_EQ(ReadFile(copy), bytes) << c.what;
                ASSERT_EQ(messages.size(), 1u) << c.what;
                if (formats == PageFormats::Grey) {
                    EXPECT_FALSE(row.processable) << c.what;
                    EXPECT_NE(RejectionReason(row).find(c.what), std::string::npos) << RejectionReason(row);
                    continue;
                }
                EXPECT_EQ(row.processable, ended) << c.what << ": " << RejectionReason(row);
                EXPECT_NE(messages[0].find(ended ? c.reason : "ファイルの終わりを越えています"), std::string::npos)
                    << c.what << ": " << messages[0];
            }
        }
}

// A page marked binary whose prolog reads its data with readhexstring holds hex text: raw bytes
// written into it would break the copy, so it is refused whether grey or not, with either choice.
TEST_F(FormatsRefused, APageMarkedBinaryButReadAsHexIsRefusedWithEitherChoice)
{
    EpsRecipe grey;
    EpsRecipe cmyk;
    cmyk.mode = 4;
    cmyk.blockSize = 1;
    struct Case {
        const char* what;
        EpsRecipe recipe;
        PageFormats formats;
        const char* readOperator;
        bool refused;
    };
    const Case cases[] = {
        {"grey, grey pages only", grey, PageFormats::Grey, "readhexstring", true},
        {"grey, all formats", grey, PageFormats::All, "readhexstring", true},
        {"CMYK, all formats", cmyk, PageFormats::All, "readhexstring", true},
        {"grey read as binary", grey, PageFormats::Grey, "", false},
        {"CMYK read as binary", cmyk, PageFormats::All, "", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> messages;
        bool unchanged = false;
        const PageRow row = Try(c.recipe, "", messages, unchanged, c.formats, c.readOperator);
        EXPECT_EQ(doc.m_pages[0]->m_readsHex, c.refused ? 1 : 0) << c.what;
        EXPECT_EQ(row.processable, !c.refused) << c.what << ": " << RejectionReason(row);
        EXPECT_EQ(unchanged, c.refused) << c.what;
        if (c.refused) {
            EXPECT_NE(RejectionReason(row).find("readhexstring"), std::string::npos) << c.what;
            ASSERT_EQ(messages.size(), 1u) << c.what;
            EXPECT_NE(messages[0].find("ASCII hex"), std::string::npos) << c.what << ": " << messages[0];
            EXPECT_NE(messages[0].find("page.eps"), std::string::npos) << c.what << ": " << messages[0];
        } else {
            EXPECT_TRUE(messages.empty()) << c.what << ": " << messages.front();
        }
    }
}

} // namespace

namespace {

// Knockout swaps the two roles in every format: white digits (no ink for CMYK) on a dark halo
// (100 % K alone for CMYK). Auto chooses it by the grey levels under the number, so on a dark page
// it stamps what always does, on a light one what never does.
TEST(FormatsKnockout, EveryFormatSwapsInkAndPaperAndAutoReadsItsGreyLevels)
{
    struct Case {
        const char* what;
        int mode, bits, encoding;
    };
    for (const Case c : {Case{"RGB", 3, 8, 1}, Case{"CMYK", 4, 8, 1}, Case{"bitmap", 1, 1, 1},
                         Case{"RGB in ASCII hex", 3, 8, 2}, Case{"grey in ASCII hex", 1, 8, 2}}) {
        // The copy's bytes under a knockout choice, on a page of one level (0 black, 255 white).
        const auto stamped = [&](Knockout knockout, int level) {
            TempDir dir;
            EpsRecipe recipe;
            recipe.width = 120;
            recipe.height = 80;
            recipe.mode = c.mode;
            recipe.bitsPerChannel = c.bits;
            recipe.encoding = c.encoding;
            recipe.blockSize = c.bits == 1 || c.mode == 1 ? -1 : 1;
            recipe.pixel = [level](int, int) { return static_cast<std::uint8_t>(level); };
            const EpsFile file = BuildEps(recipe);
            const std::string path = dir.File("page.eps");
            WriteFile(path, file.bytes);
            ScriptedHost host;
            CFoliotagDoc doc(host);
            doc.SetUpPages(2);
            doc.m_numbering.m_formats = PageFormats::All;
            doc.m_numbering.m_vertY = 50.0f;
            doc.m_numbering.m_leftX = doc.m_numbering.m_rightX = 40.0f;
            doc.m_numbering.m_knockout = knockout;
            doc.AssignPaths(0, {path});
            std::vector<unsigned char> bytes(file.bytes.begin(), file.bytes.end());
            const auto messages = StampPage(RequestFor(doc, 0, StampInMemory{bytes})).messages;
            EXPECT_TRUE(messages.empty()) << c.what << ": " << messages.front();
            EXPECT_EQ(bytes.size(), file.bytes.size()) << c.what;
            EXPECT_NE(std::string(bytes.begin(), bytes.end()), file.bytes) << c.what;
            return std::make_pair(std::string(bytes.begin(), bytes.end()), file);
        };
        const auto [never, page] = stamped(Knockout::Never, 128);
        const auto [always, same] = stamped(Knockout::Always, 128);
        EXPECT_NE(never, always) << c.what;
        EXPECT_EQ(stamped(Knockout::Auto, 40).first, stamped(Knockout::Always, 40).first) << c.what;
        EXPECT_EQ(stamped(Knockout::Auto, 220).first, stamped(Knockout::Never, 220).first) << c.what;
        if (c.encoding != 1 || c.bits != 8)
            continue;
        // Every byte the two stamps change is the other role's sample: where never writes ink,
        // always writes paper, and the other way round; CMYK's C, M and Y stay without ink.
        const int channels = c.mode == 4 ? 4 : 3;
        for (std::size_t i = page.dataOffset; i < page.dataOffset + 120u * 80u * channels; ++i) {
            const auto n = static_cast<unsigned char>(never[i]), a = static_cast<unsigned char>(always[i]);
            if (n == static_cast<unsigned char>(page.bytes[i]) && a == n)
                continue;
            const bool k = c.mode != 4 || (i - page.dataOffset) % 4 == 3;
            if (!k) {
                EXPECT_EQ(n, 0) << c.what << " at " << i;
                EXPECT_EQ(a, 0) << c.what << " at " << i;
                continue;
            }
            EXPECT_TRUE((n == 0 && a == 255) || (n == 255 && a == 0))
                << c.what << " at " << i << ": " << int(n) << " " << int(a);
        }
    }
}

// The proof's thumbnail of a page beyond grey: its grey levels with the number drawn dark on a
// light halo; without the option a rejected page.
TEST(FormatsThumb, AColourOrBitmapPageIsShownNumberedWhenThePlanNumbersAllFormats)
{
    struct Case {
        const char* what;
        int mode, bits, encoding;
    };
    for (const Case c : {Case{"CMYK", 4, 8, 1}, Case{"RGB in ASCII hex", 3, 8, 2}, Case{"bitmap", 1, 1, 1}}) {
        TempDir dir;
        EpsRecipe recipe;
        recipe.width = 200;
        recipe.height = 300;
        recipe.mode = c.mode;
        recipe.bitsPerChannel = c.bits;
        recipe.encoding = c.encoding;
        recipe.blockSize = c.bits == 1 ? -1 : 1;
        // A plain light page, so that only the number is dark.
        recipe.sample = [&](int, int, int channel) -> std::uint8_t {
            return c.bits == 1 ? 1 : c.mode == 4 ? (channel == 3 ? 0 : 30) : 220;
        };
        const std::string path = dir.File("page.eps");
        WriteFile(path, BuildEps(recipe).bytes);
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.m_outputFolder = dir.Path();
        doc.AssignPaths(0, {path});
        ThumbRequest request;
        request.maxWidth = 200;
        request.maxHeight = 300;
        EXPECT_EQ(MakePageThumb(doc, 0, request).state, PageState::Rejected) << c.what;
        doc.m_numbering.m_formats = PageFormats::All;
        RefreshRows(doc);
        const PageThumb thumb = MakePageThumb(doc, 0, request);
        ASSERT_EQ(thumb.state, PageState::Numbered) << c.what << (thumb.notes.empty() ? "" : thumb.notes.front());
        ASSERT_EQ(thumb.picture.width, 200) << c.what;
        // Dark only where the number is: in the lower part of the page, at 87 %.
        int dark = 0, darkAbove = 0;
        for (int y = 0; y < thumb.picture.height; ++y)
            for (int x = 0; x < thumb.picture.width; ++x)
                if (thumb.picture.At(x, y) < 64) {
                    ++dark;
                    darkAbove += y < 250 ? 1 : 0;
                }
        EXPECT_GT(dark, 30) << c.what;
        EXPECT_EQ(darkAbove, 0) << c.what;
    }
}

} // namespace

namespace {

// verify follows the choice: a page numbered with all formats is ok with them, a stamp of other
// settings without them, and damaged where a byte outside the number differs.
TEST(FormatsVerify, ACopyNumberedWithAllFormatsIsOkThenStaleWithoutThemAndDamagedWhenChangedElsewhere)
{
    struct Case {
        const char* what;
        int mode, bits, encoding;
    };
    for (const Case c : {Case{"CMYK", 4, 8, 1}, Case{"RGB in ASCII hex", 3, 8, 2}, Case{"bitmap", 1, 1, 1}}) {
        TempDir dir;
        EpsRecipe recipe;
        recipe.width = 200;
        recipe.height = 300;
        recipe.mode = c.mode;
        recipe.bitsPerChannel = c.bits;
        recipe.encoding = c.encoding;
        const std::string bytes = BuildEps(recipe).bytes;
        const std::string source = dir.File("page.eps");
        WriteFile(source, bytes);
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.m_outputFolder = dir.Path();
        doc.m_numbering.m_formats = PageFormats::All;
        doc.AssignPaths(0, {source});
        RefreshRows(doc);
        const std::string output = OutputPath(doc, 0);
        WriteFile(output, bytes);
        ASSERT_TRUE(StampPage(RequestFor(doc, 0, StampAtPath{}, output)).messages.empty()) << c.what;
        EXPECT_EQ(VerifyPage(doc, 0, dir.Path()).verdict, Verdict::Ok) << c.what;

        doc.m_numbering.m_formats = PageFormats::Grey;
        RefreshRows(doc);
        const PageVerdict stale = VerifyPage(doc, 0, dir.Path());
        EXPECT_EQ(stale.verdict, Verdict::Stale) << c.what;
        EXPECT_EQ(stale.cause, StaleCause::Settings) << c.what;

        doc.m_numbering.m_formats = PageFormats::All;
        std::string damaged = ReadFile(output);
        damaged[damaged.find("%%BoundingBox") + 2] = 'b';
        WriteFile(output, damaged);
        EXPECT_EQ(VerifyPage(doc, 0, dir.Path()).verdict, Verdict::Damaged) << c.what;
    }
}

} // namespace

namespace {

TEST(FormatsRefusedReal, PillowsCmykPageMarkedBinaryButReadAsHexIsCopiedAsItIs)
{
    TempDir dir;
    const std::string bytes = ReadFile(RealEps("pillow_sample_cmyk.eps"));
    const std::string source = dir.File("cmyk.eps"), copy = dir.File("copy.eps");
    WriteFile(source, bytes);
    WriteFile(copy, bytes);
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    doc.m_numbering.m_formats = PageFormats::All;
    doc.AssignPaths(0, {source});
    EXPECT_EQ(doc.m_pages[0]->m_readsHex, 1);
    const PageRow row = RefreshRows(doc)[0];
    EXPECT_FALSE(row.processable);
    EXPECT_NE(RejectionReason(row).find("readhexstring"), std::string::npos) << RejectionReason(row);
    const auto messages = StampPage(RequestFor(doc, 0, StampAtPath{}, copy)).messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("ASCII hex"), std::string::npos);
    EXPECT_EQ(ReadFile(copy), bytes);
}

} // namespace

// A real ASCII85 or JPEG page cut short inside its data: the forecast finds no end to it and
// fails the page as damaged; the stamp, asked anyway, leaves the copy as it is with why.
TEST_F(FormatsRefused, Ascii85AndJpegPagesCutShortAreForecastDamaged)
{
    for (const char* file : {"pillow_1.eps", "exiv2_photoshop-e9-win.eps"}) {
        const std::string whole = ReadFile(RealEps(file));
        const std::size_t data = whole.rfind("beginimage\r\n") + 12;
        for (const bool cut : {false, true}) {
            const std::string bytes = cut ? whole.substr(0, data + (whole.rfind("~>") - data) / 2) : whole;
            const std::string source = dir.File("page.eps");
            const std::string copy = dir.File("copy.eps");
            WriteFile(source, bytes);
            WriteFile(copy, bytes);
            doc.SetUpPages(4);
            doc.m_numbering.m_formats = PageFormats::All;
            doc.AssignPaths(0, {source});
            RefreshRows(doc);
            const PageForecast forecast = ForecastPage(doc, 0);
            EXPECT_EQ(forecast.damaged, cut) << file;
            EXPECT_EQ(forecast.result, cut ? ForecastResult::Failed : ForecastResult::Numbered) << file;
            const StampOutcome stamped = StampPage(RequestFor(doc, 0, StampAtPath{}, copy));
            EXPECT_EQ(stamped.Composited(), !cut) << file;
            EXPECT_EQ(ReadFile(copy) == bytes, cut) << file;
            if (cut) {
                ASSERT_EQ(stamped.messages.size(), 1u) << file;
                EXPECT_NE(stamped.messages[0].find("ファイルの終わりを越えています"), std::string::npos)
                    << stamped.messages[0];
            }
        }
    }
}
