// SPDX-License-Identifier: MIT
// Texts of plan and settings files: the twins CP932 reads back as each other, bytes that are not
// CP932, the bytes a text keeps while unchanged, the sort order and paths found across twins.
#include "framework/Cp932.h"
#include "framework/TwinPath.h"
#include "support/InChild.h"
#include "support/Sanitizers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string Utf8Of(char32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

TEST(Cp932Text, TheTwinsAreEveryCharacterThatReadsBackAsAnother)
{
    // Every character of the Basic Multilingual Plane that CP932 stores but reads back as a
    // different character, as the converter in use does it.
    std::map<std::string, std::string> found;
    for (char32_t cp = 1; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        const std::string character = Utf8Of(cp);
        const auto bytes = Utf8ToCp932(character);
        if (!bytes)
            continue;
        const auto back = Cp932ToUtf8(*bytes);
        ASSERT_TRUE(back) << character;
        if (*back != character)
            found[character] = *back;
    }
    std::map<std::string, std::string> listed;
    for (const Cp932Twin& twin : Cp932Twins())
        listed[twin.character] = twin.readBack;
    EXPECT_EQ(found, listed);
    // Each member that reads back reads back as itself, with the same code.
    for (const Cp932Twin& twin : Cp932Twins()) {
        EXPECT_EQ(Utf8ToCp932(twin.character), Utf8ToCp932(twin.readBack)) << twin.character;
        EXPECT_EQ(Cp932ToUtf8(*Utf8ToCp932(twin.readBack)), twin.readBack) << twin.character;
    }
}

TEST(Cp932Text, ATextIsTakenWithTheTwinsThatReadBack)
{
    struct Case {
        const char* typed;
        const char* taken;
    };
    for (const Case c : {Case{"p1〜4", "p1～4"}, Case{"1〜10 — ‖ − ¢ £ ¬", "1～10 ― ∥ － ￠ ￡ ￢"},
                         Case{"¥500‾", "\\500~"}, Case{"表1 ～ ― 😀", "表1 ～ ― 😀"}, Case{"", ""}}) {
        const std::string taken = ReadBackForm(c.typed);
        EXPECT_EQ(taken, c.taken) << c.typed;
        // What is taken reads back as itself wherever CP932 can hold it.
        if (const auto bytes = Utf8ToCp932(taken)) {
            EXPECT_EQ(Cp932ToUtf8(*bytes), taken) << c.typed;
        }
    }
}

TEST(Cp932Text, BytesThatAreNotCp932ShowAsReplacementMarks)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string mark = "\uFFFD";
    for (const Case& c :
         {Case{"\x95\x5C\x31", "表1"}, Case{"\x80", mark}, Case{"a\xA0z", "a" + mark + "z"},
          Case{"\xFD\xFE\xFF", mark + mark + mark}, Case{"x\x95", "x" + mark}, Case{"\x95 1", mark + " 1"},
          Case{"\x87\x90\xED\x40", "≒纊"}, Case{"\xB1\x80\x95\x5C", "ｱ" + mark + "表"}}) {
        EXPECT_EQ(Cp932ToUtf8Lenient(c.bytes), c.text) << testing::PrintToString(c.bytes);
    }
}

// The bytes a text of Cp932ToUtf8Lossless stands for: each of U+EF80 to U+EFFF its byte, every
// other character its CP932 code.
std::string BytesOf(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string character = text.substr(i, n);
        char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(character[k]) & 0x3F);
        if (cp >= 0xEF80 && cp <= 0xEFFF)
            bytes += static_cast<char>(cp - 0xEF00);
        else
            bytes += Utf8ToCp932(character).value_or("<" + character + " is no CP932>");
        i += n;
    }
    return bytes;
}

TEST(Cp932Text, BytesThatAreNotCp932AreKeptAsMarksOfTheirValue)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    for (const Case& c :
         {Case{"\x95\x5C\x31", "表1"}, Case{"\x80", "\uEF80"}, Case{"a\xA0z", "a\uEFA0z"},
          Case{"\xFD\xFE\xFF", "\uEFFD\uEFFE\uEFFF"}, Case{"x\x95", "x\uEF95"}, Case{"\x95 1", "\uEF95 1"},
          Case{"\x85\x40", "\uEF85@"}, Case{"\x81 ", "\uEF81 "}, Case{"\x85\x81\x40", "\uEF85\u3000"},
          Case{"\xB1\x80\x95\x5C", "ｱ\uEF80表"}, Case{"C:\\\x96\x7B\x95\xB6\\\xFF.eps", "C:\\本文\\\uEFFF.eps"}}) {
        EXPECT_EQ(Cp932ToUtf8Lossless(c.bytes), c.text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(BytesOf(c.text), c.bytes) << testing::PrintToString(c.bytes);
    }
    // Every byte and pair of bytes reads back from its text, but the characters with two codes.
    for (unsigned first = 0x80; first <= 0xFF; ++first)
        for (unsigned second = 0; second <= 0xFF; ++second) {
            const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
            const auto decoded = Cp932ToUtf8(bytes);
            if (decoded && Utf8ToCp932(*decoded) != bytes)
                continue;
            const std::string text = Cp932ToUtf8Lossless(bytes);
            ASSERT_TRUE(IsValidUtf8(text)) << testing::PrintToString(bytes);
            ASSERT_EQ(BytesOf(text), bytes) << testing::PrintToString(bytes);
        }
}

TEST(Cp932Text, AnUnchangedTextKeepsTheBytesItWasReadFrom)
{
    // 87 90 and 81 E0 are both ≒, ED 40 and FA 5C both 纊; 0x80 is no CP932 at all.
    for (const std::string bytes : {"\x87\x90", "\xED\x40", "\x80\xA0", "a\xFF"}) {
        const TextAsRead read{Cp932ToUtf8Lenient(bytes), bytes};
        EXPECT_EQ(Cp932ForFile(read.text, read), bytes) << testing::PrintToString(bytes);
    }
    const TextAsRead read{"≒", "\x87\x90"};
    EXPECT_EQ(Cp932ForFile("≒ 1", read), "\x81\xE0 1"); // edited: written as CP932 writes it
    EXPECT_EQ(Cp932ForFile("\uFFFD", read), std::nullopt);
    EXPECT_EQ(Cp932ForFile("😀", TextAsRead{}), std::nullopt);
}

TEST(Cp932Text, NamesSortByTheirShiftJisBytes)
{
    // 表紙 8C 5C, 本文 96 7B, 目次 96 DA; in UTF-8 the order would be 本文, 目次, 表紙.
    EXPECT_LT(Cp932SortKey("/d/表紙.eps"), Cp932SortKey("/d/本文.eps"));
    EXPECT_LT(Cp932SortKey("/d/本文.eps"), Cp932SortKey("/d/目次.eps"));
    EXPECT_EQ(Cp932SortKey("p1〜4"), Cp932SortKey("p1～4"));
    EXPECT_LT(Cp932SortKey("a😀"), Cp932SortKey("b")); // what CP932 cannot hold keeps its bytes
}

TEST(Cp932Text, APathIsFoundOnDiskAcrossTwins)
{
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.File("巻〜1/章—2"));
    WriteFile(dir.File("巻〜1/章—2/p1〜4 ‖−¢£¬¥‾.eps"), "x");
    WriteFile(dir.File("plain.eps"), "x");
    WriteFile(dir.File("both〜.eps"), "x");
    WriteFile(dir.File("both～.eps"), "x");
    struct Case {
        std::string path;
        std::string found;
    };
    for (const Case& c : {
             Case{dir.File("巻～1/章―2/p1～4 ∥－￠￡￢\\~.eps"), dir.File("巻〜1/章—2/p1〜4 ‖−¢£¬¥‾.eps")},
             Case{dir.File("巻〜1/章—2/p1〜4 ‖−¢£¬¥‾.eps"), dir.File("巻〜1/章—2/p1〜4 ‖−¢£¬¥‾.eps")},
             Case{dir.File("巻～1/章―2"), dir.File("巻〜1/章—2")},
             Case{dir.File("plain.eps"), dir.File("plain.eps")},
             Case{dir.File("both～.eps"), dir.File("both～.eps")}, // an exact name wins
             Case{dir.File("gone～.eps"), dir.File("gone～.eps")},
             Case{dir.File("巻～1/missing/p.eps"), dir.File("巻～1/missing/p.eps")},
             Case{"", ""},
         }) {
        EXPECT_EQ(ResolveAcrossTwins(c.path), c.found) << c.path;
    }
}

// A text too long for the memory left fails with bad_alloc, and the converter it had opened is
// closed on the way out: many such failures leave the heap as it was.
TEST(Cp932Text, AConversionThatRunsOutOfMemoryLeavesNoConverterBehind)
{
#if defined(SANITIZED_HEAP)
    // Out of memory ends a sanitized process: this runs in the other builds.
    EXPECT_EQ(Cp932ToUtf8("\x82\xA0"), "\xE3\x81\x82");
#else
    const std::string report = InChild([]() -> std::string {
        const std::string text(32u << 20, '\x82'); // not ASCII, so a converter is opened
        Cp932ToUtf8("\x82\xA0");                   // the conversion modules loaded once, before measuring
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        // Room for small allocations, none for an output twice the text's size.
        const rlimit limit{now + (16u << 20), RLIM_INFINITY};
        if (pages <= 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            return "cannot limit the address space";
        const std::size_t before = ::mallinfo2().uordblks;
        int failures = 0;
        for (int i = 0; i < 20; ++i) {
            try {
                Cp932ToUtf8(text);
            } catch (const std::bad_alloc&) {
                ++failures;
            }
        }
        const std::size_t after = ::mallinfo2().uordblks;
        if (failures != 20)
            return "conversions that ran out of memory: " + std::to_string(failures);
        if (after > before + 1024)
            return "the heap grew by " + std::to_string(after - before) + " bytes";
        return {};
    });
    EXPECT_EQ(report, "");
#endif
}

} // namespace
