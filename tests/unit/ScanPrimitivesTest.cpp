// SPDX-License-Identifier: MIT
#include "eps/ScanPrimitives.h"
#include "framework/CException.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <sys/mman.h>

namespace {

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}
const unsigned char* End(const std::string& s)
{
    return Bytes(s) + s.size();
}
std::ptrdiff_t Count(const std::string& s)
{
    return static_cast<std::ptrdiff_t>(s.size());
}

// Offset of a search result in s, or -1 for null.
std::ptrdiff_t At(const std::string& s, const unsigned char* p)
{
    return p == nullptr ? -1 : p - Bytes(s);
}

struct SearchCase {
    std::string data;
    std::ptrdiff_t count; // bytes of data the search may examine
    const char* pattern;
    std::ptrdiff_t first; // expected offsets, -1 for none
    std::ptrdiff_t last;
};

TEST(ScanPrimitives, SearchesFindFirstAndLastOccurrenceInsideTheCount)
{
    const SearchCase cases[] = {
        {"EPSF", 4, "EPSF", 0, 0},   // the match fills the range
        {"EPSF", 3, "EPSF", -1, -1}, // one byte short
        {"xEPSFxEPSF", 10, "EPSF", 1, 6},
        {"xEPSFxEPSF", 9, "EPSF", 1, 1}, // the second one pokes out of the range
        {"aaaaa", 5, "aa", 0, 3},        // overlapping occurrences
        {"abcabcab", 8, "cab", 2, 5},
        {"EPSF", 4, "epsf", -1, -1}, // case-sensitive
        {"EPSF", 0, "EPSF", -1, -1},
        {"EPSF", -1, "EPSF", -1, -1}, // no valid size
        {"EPSF", -4, "", -1, -1},
        {"abc", 3, "", 0, 3}, // an empty pattern matches at data (and at the end going back)
        {std::string("\0\xFF", 2) + "EPSF\x80", 7, "EPSF", 2, 2}, // any byte values around
        {"%%Creator:%%Creator", 19, "%%Creator:", 0, 0},
        {"x scale scale", 13, " scale", 1, 7},
        {"ab", 2, "abc", -1, -1},         // pattern longer than the data
        {"eeeeeeeeee", 10, "be", -1, -1}, // every byte a candidate for the last pattern byte
        {"beeeeeeeee", 10, "be", 0, 0},
        {"xb" + std::string(40, 'e') + "be", 44, "be", 1, 42},
        {"xb" + std::string(40, 'e'), 42, "be", 1, 1},          // the match starts a long run
        {"ab" + std::string(21, 'a') + "b", 24, "aab", 21, 21}, // a pattern that itself ends in a run
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "data \"" << c.data << "\" count " << c.count << " pattern \"" << c.pattern
                                        << "\"");
        EXPECT_EQ(At(c.data, FindBytes(Bytes(c.data), c.pattern, c.count)), c.first);
        EXPECT_EQ(At(c.data, FindBytesReverse(Bytes(c.data), c.pattern, c.count)), c.last);
    }
}

TEST(ScanPrimitives, SearchesOverAWholeImageFile)
{
    // Image bytes equal to the pattern's last byte all over, with the pattern once near each end.
    std::string data(9 * 1024 * 1024, 'e');
    data.replace(100, 10, "beginimage");
    data.replace(data.size() - 50, 10, "beginimage");
    EXPECT_EQ(At(data, FindBytes(Bytes(data), "beginimage", Count(data))), 100);
    EXPECT_EQ(At(data, FindBytesReverse(Bytes(data), "beginimage", Count(data))), Count(data) - 50);
    EXPECT_EQ(At(data, FindBytesReverse(Bytes(data), "beginimage", Count(data) - 41)), 100);
    EXPECT_EQ(FindBytes(Bytes(data) + 101, "beginimage", Count(data) - 151), nullptr);

    // The writable overloads serve the stamp, which searches a page's bytes it then changes.
    unsigned char* writable = reinterpret_cast<unsigned char*>(data.data());
    EXPECT_EQ(FindBytesReverse(writable, "beginimage", Count(data)), writable + data.size() - 50);
    EXPECT_EQ(FindBytes(writable, "beginimage", Count(data)), writable + 100);
}

TEST(ScanPrimitives, SearchesAgreeWithAPlainSearch)
{
    // Data over a two-letter alphabet is full of near misses and overlaps; lengths around the
    // backward search's 4 KiB steps.
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 9000)(random);
        const int density = std::uniform_int_distribution<int>(1, 40)(random);
        std::string data(size, 'a');
        for (char& c : data)
            c = std::uniform_int_distribution<int>(0, 40)(random) < density ? 'b' : 'a';
        std::string pattern(std::uniform_int_distribution<std::size_t>(1, 5)(random), 'a');
        for (char& c : pattern)
            c = std::uniform_int_distribution<int>(0, 1)(random) != 0 ? 'b' : 'a';
        const std::string_view view(data);
        const std::size_t first = view.find(pattern);
        const std::size_t last = view.rfind(pattern);
        SCOPED_TRACE(testing::Message() << "round " << round << " size " << size << " pattern " << pattern);
        EXPECT_EQ(At(data, FindBytes(Bytes(data), pattern.c_str(), Count(data))),
                  first == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(first));
        EXPECT_EQ(At(data, FindBytesReverse(Bytes(data), pattern.c_str(), Count(data))),
                  last == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(last));
    }
}

TEST(ScanPrimitives, CountsBeyondFourGibibytesDoNotWrap)
{
    // Address space only: pages are touched where the pattern is written and searched.
    const std::size_t size = (std::size_t{1} << 32) + 4096;
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED) << "no 4 GiB of address space (a limit set with ulimit -v?)";
    auto* data = static_cast<unsigned char*>(map);
    const std::size_t at = (std::size_t{1} << 32) + 2;
    std::memcpy(data + at, "EPSF", 4);
    const auto count = static_cast<std::ptrdiff_t>(at + 10); // low 32 bits: 12
    EXPECT_EQ(FindBytesReverse(data, "EPSF", count), data + at);
    ::munmap(map, size);
}

TEST(ScanPrimitives, SkipPastBlankStopsAfterTheFirstBlankOnly)
{
    const std::string one = "12 34";
    EXPECT_EQ(At(one, SkipPastBlank(Bytes(one), Count(one))), 3);

    const std::string two = "12  34";
    const unsigned char* second = SkipPastBlank(Bytes(two), Count(two));
    EXPECT_EQ(At(two, second), 3);
    EXPECT_EQ(ParseIntToken(second, End(two)), 0); // the token at the second blank is empty

    const std::string otherWhiteSpace = "12\t34\r\n56 7";
    EXPECT_EQ(At(otherWhiteSpace, SkipPastBlank(Bytes(otherWhiteSpace), Count(otherWhiteSpace))), 10);

    const std::string trailing = "12 ";
    EXPECT_EQ(SkipPastBlank(Bytes(trailing), Count(trailing)), End(trailing)); // the end of the file

    const std::string none = "1234";
    EXPECT_EQ(SkipPastBlank(Bytes(none), Count(none)), nullptr);
    EXPECT_EQ(SkipPastBlank(Bytes(one), 2), nullptr); // the blank lies beyond the count
    EXPECT_EQ(SkipPastBlank(Bytes(one), 0), nullptr);
    EXPECT_EQ(SkipPastBlank(Bytes(one), -1), nullptr);
}

TEST(ScanPrimitives, ParseIntTokenReadsTheDigitsAtTheCursor)
{
    const struct {
        std::string text;
        std::int32_t value;
    } cases[] = {
        {"640 480", 640},
        {"0042", 42},
        {"-5", 0}, // no sign: the token is empty
        {"+5", 0},
        {" 5", 0}, // no blank skipped
        {"12.5", 12},
        {"8\r\n", 8},
        {std::string("12\x82\xa0") + "34", 12}, // a Shift-JIS byte ends the token
        {"", 0},
        {"2147483647", 2147483647},
        {"2147483648", std::numeric_limits<std::int32_t>::max()}, // saturates
        {std::string(40, '9'), std::numeric_limits<std::int32_t>::max()},
        {std::string(254, '0') + "7", 7}, // 255 digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const unsigned char* cursor = Bytes(c.text);
        EXPECT_EQ(ParseIntToken(cursor, End(c.text)), c.value);
        EXPECT_EQ(cursor, Bytes(c.text)); // not moved
    }
}

TEST(ScanPrimitives, ParseFloatTokenReadsLikePercentF)
{
    const struct {
        std::string text;
        float value;
    } cases[] = {
        {"288.000 216.000 scale", 288.0f},
        {".5", 0.5f},
        {"1.2.3", 1.2f},
        {"595.276", 595.276f},
        {"0042.50", 42.5f},
        {"7.", 7.0f},
        {".", 0.0f}, // points only
        {"..5", 0.0f},
        {"", 0.0f},
        {"-1.5", 0.0f}, // no sign
        {"1e5", 1.0f},  // no exponent
        {std::string(254, '0') + "3", 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const unsigned char* cursor = Bytes(c.text);
        EXPECT_EQ(ParseFloatToken(cursor, End(c.text)), c.value);
        EXPECT_EQ(cursor, Bytes(c.text));
    }
    // As "%f" does, a number too large for a float reads as infinity.
    const std::string huge(255, '9');
    EXPECT_TRUE(std::isinf(ParseFloatToken(Bytes(huge), End(huge))));
}

TEST(ScanPrimitives, ParseFloatTokenIgnoresTheApplicationsLocale)
{
    // A decimal-comma locale of the test's own, compiled from the system's locale sources, so the
    // test does not depend on which locales the machine happens to have generated.
    TempDir dir;
    const ProgramOutcome made =
        RunProgram("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", dir.File("de_DE.UTF-8")}, dir.Path());
    ASSERT_EQ(made.status, 0) << made.err << "(the locale sources come with the Debian package locales)";
    const char* previousPath = std::getenv("LOCPATH");
    const std::string previousPathText = previousPath ? previousPath : "";
    ::setenv("LOCPATH", dir.Path().c_str(), 1);
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const std::string point = std::localeconv()->decimal_point;
    const std::string text = "595.276";
    const float value = ParseFloatToken(Bytes(text), End(text));
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (previousPath)
        ::setenv("LOCPATH", previousPathText.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    ASSERT_TRUE(switched);
    ASSERT_EQ(point, ",");
    EXPECT_EQ(value, 595.276f);
}

TEST(ScanPrimitives, TokensEndAtTheEndOfTheFile)
{
    const std::string text = "12345678";
    const unsigned char* end = Bytes(text) + 2; // the bytes after it belong to no file
    EXPECT_EQ(ParseIntToken(Bytes(text), end), 12);
    const std::string number = "1.2345";
    EXPECT_EQ(ParseFloatToken(Bytes(number), Bytes(number) + 3), 1.2f);
    char buffer[kTokenBufferBytes];
    char* destination = buffer;
    CopyPrintableToken(destination, Bytes(text), end);
    EXPECT_STREQ(buffer, "12");
    CopyPrintableToken(destination, Bytes(text), Bytes(text));
    EXPECT_STREQ(buffer, "");
}

TEST(ScanPrimitives, TokensOfMoreThan255BytesFail)
{
    const std::string digits255(255, '1');
    const std::string digits256(256, '1');
    EXPECT_NO_THROW(ParseIntToken(Bytes(digits255), End(digits255)));
    EXPECT_THROW(ParseIntToken(Bytes(digits256), End(digits256)), CException);
    EXPECT_NO_THROW(ParseFloatToken(Bytes(digits255), End(digits255)));
    EXPECT_THROW(ParseFloatToken(Bytes(digits256), End(digits256)), CException);
    const std::string floats256 = std::string(200, '1') + "." + std::string(55, '0');
    EXPECT_THROW(ParseFloatToken(Bytes(floats256), End(floats256)), CException);

    char buffer[kTokenBufferBytes];
    char* destination = buffer;
    const std::string text255(255, 'k');
    CopyPrintableToken(destination, Bytes(text255), End(text255));
    EXPECT_EQ(std::string(buffer), text255);

    const std::string text256 = std::string(256, 'k') + "\r\n";
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_THROW(CopyPrintableToken(destination, Bytes(text256), End(text256)), CException);
    EXPECT_EQ(buffer[0], 'Z'); // nothing stored for it
}

TEST(ScanPrimitives, NullCursorOrDestinationFails)
{
    const unsigned char* none = nullptr;
    const std::string text = "12";
    EXPECT_THROW(ParseIntToken(none, End(text)), CException);
    EXPECT_THROW(ParseFloatToken(none, End(text)), CException);
    char buffer[kTokenBufferBytes];
    char* destination = buffer;
    char* noDestination = nullptr;
    EXPECT_THROW(CopyPrintableToken(destination, none, End(text)), CException);
    EXPECT_THROW(CopyPrintableToken(noDestination, Bytes(text), End(text)), CException);
    // The token readers take the result of SkipPastBlank unchecked: a missing blank fails there.
    EXPECT_THROW(ParseIntToken(SkipPastBlank(Bytes(text), Count(text)), End(text)), CException);
}

TEST(ScanPrimitives, CopyPrintableTokenRunsToTheFirstNonPrintableByte)
{
    const struct {
        std::string text;
        const char* token;
    } cases[] = {
        {"\"beginimage\"\r\n%BeginPhotoshop", "\"beginimage\""},
        {"\"beginimage\"  \r\n", "\"beginimage\"  "}, // blanks are copied
        {"beginimage\n", "beginimage"},
        {"a b~\x7fz", "a b~"}, // DEL ends it
        {"ab\tc", "ab"},
        {"ab\x81\x40z", "ab"}, // so does any byte above 0x7E
        {std::string("ab\0cd", 5), "ab"},
        {"\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[kTokenBufferBytes];
        std::memset(buffer, 'Z', sizeof buffer);
        char* destination = buffer;
        const unsigned char* cursor = Bytes(c.text);
        CopyPrintableToken(destination, cursor, End(c.text));
        EXPECT_STREQ(buffer, c.token);
        EXPECT_EQ(cursor, Bytes(c.text));
        EXPECT_EQ(destination, buffer);
    }
}

} // namespace
