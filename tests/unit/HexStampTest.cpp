// SPDX-License-Identifier: MIT
// ASCII hex pages stamped by the counted blocks write the bytes that testing every byte from the
// data start on writes, whatever the lines and blanks between the digits and wherever the number
// stands.
#include "eps/HexData.h"
#include "framework/ScriptedHost.h"
#include "numbering/stamp/HexDigits.h"
#include "numbering/stamp/PageBytes.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// How the digits are laid out after the keyword.
struct HexLines {
    // Counts digits only, so blanks make a line longer in bytes but do not shorten it in digits.
    std::size_t lineDigits = 64; // 0: one line
    std::string lineEnd = "\n";
    // The count runs on across line ends. With 80-digit lines and a run after every 7 digits, the
    // first line ends 3 digits into a group, so the second gets its first run after 4 digits.
    std::size_t blankEvery = 0; // a blank run after every so many digits (0: none)
    std::string blank = " \t ";
    bool lower = false;
};

// The members stand in the order the table of cases fills them in. A case that stops early takes
// the defaults: {} for the lines means 64 digits and a "\n", without blank runs, and a missing
// knockout means Never.
struct Case {
    const char* what;
    int mode, bits, width, height;
    HexLines lines;
    float x, y; // the number's anchor, in percent
    Knockout knockout = Knockout::Never;
};

// The page with its digits laid out again: the first digits of the data (as many as the
// analysis counted) in lines, the rest of the file as it was.
std::string LaidOut(const EpsFile& file, std::uint64_t digits, const HexLines& lines)
{
    const std::string& bytes = file.bytes;
    std::string out = bytes.substr(0, file.dataOffset), run;
    std::size_t at = file.dataOffset, taken = 0;
    // Stops just behind the last counted digit, so what follows it in the file is copied from
    // there even if it holds letters that would pass for hex digits.
    for (; at < bytes.size() && taken < digits; ++at) {
        auto c = static_cast<unsigned char>(bytes[at]);
        // The builder's own line ends and blanks are dropped here, which leaves the layout
        // entirely to lines.
        if (!IsHexDigit(c))
            continue;
        if (lines.lower && c >= 'A' && c <= 'F')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        out += static_cast<char>(c);
        ++taken;
        // Where a blank run and a line end fall on the same digit, the blanks come first: with
        // runs every 5 digits and 64-digit lines that happens at digit 320.
        if (lines.blankEvery != 0 && taken % lines.blankEvery == 0)
            out += lines.blank;
        if (lines.lineDigits != 0 && taken % lines.lineDigits == 0)
            out += lines.lineEnd;
    }
    return out + lines.lineEnd + bytes.substr(at);
}

// Turns the byte-by-byte search on for one scope. The switch lies outside the object, so an
// assertion that leaves the test early must still turn it off. The destructor sets it to false,
// not to its former value, so two of these must not be nested.
class ByteByByte {
public:
    ByteByByte() { FindHexDigitsByteByByte(true); }
    ~ByteByByte() { FindHexDigitsByteByByte(false); }
};

// Every way of counting this processor has: the scalar one always, the vector ones where they run.
std::vector<HexCounting> Ways()
{
    std::vector<HexCounting> ways;
    for (const HexCounting way : {HexCounting::Scalar, HexCounting::Wide, HexCounting::Widest})
        if (HexCountingSupported(way))
            ways.push_back(way);
    return ways;
}

const char* WayName(HexCounting way)
{
    // Whatever is neither Scalar nor Wide gets the last name, which holds for the three values
    // Ways() returns.
    return way == HexCounting::Scalar ? "scalar" : way == HexCounting::Wide ? "AVX2" : "AVX-512BW";
}

// Forces one way of counting for a scope. The destructor goes back to Fastest, not to the way set
// before, so an inner object would end the outer one's choice. Pass only ways that Ways()
// returned.
class CountingBy {
public:
    explicit CountingBy(HexCounting way) { CountHexDigitsBy(way); }
    ~CountingBy() { CountHexDigitsBy(HexCounting::Fastest); }
};

std::uint64_t DigitsOneByOne(std::span<const unsigned char> bytes)
{
    std::uint64_t digits = 0;
    for (const unsigned char c : bytes)
        digits += IsHexDigit(c) ? 1 : 0;
    return digits;
}

// The offset of digit index from start on, one byte at a time.
std::optional<std::uint64_t> DigitOneByOne(const std::vector<unsigned char>& bytes, std::uint64_t start,
                                           std::uint64_t index)
{
    // The index goes down only on a digit, because && skips the decrement for other bytes. In "a
    // b" from 0, index 1 passes 'a' (1 becomes 0) and the blank, and returns offset 2. An index
    // equal to the number of digits, or above it, gives nullopt.
    for (std::uint64_t at = start; at < bytes.size(); ++at)
        if (IsHexDigit(bytes[at]) && index-- == 0)
            return at;
    return std::nullopt;
}

TEST(HexStamp, EachWayCountsTheDigitsOfEveryByteValueAndLength)
{
    // Every byte value, the ones next to the digits' ranges and the high ones among them.
    std::vector<unsigned char> mixed(3 * 255 * 32 + 200), digits(mixed.size()), none(mixed.size());
    // The characters / : @ G ` g stand directly before and after the three digit ranges; 0xb0,
    // 0xc1 and 0xe6 are '0', 'A' and 'f' with the top bit set, which a count that lost that bit
    // would take for digits.
    const std::string hex = "0123456789abcdefABCDEF", other = "/:@G`g\x80\xb0\xc1\xe6 \n\r\x00\xff";
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // The first 256 bytes hold each value once; the rest follow from a fixed seed, so a
        // failure comes back the same on the next run.
        mixed[i] = static_cast<unsigned char>(i < 256 ? i : seed >> 16);
        digits[i] = static_cast<unsigned char>(hex[i % hex.size()]);
        none[i] = static_cast<unsigned char>(other[i % other.size()]);
    }
    // Tails shorter than a vector, vectors whole, and lanes full enough to overflow a byte.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    // A byte lane that gains one per 32-byte vector is full at 255 vectors, 8160 bytes; one vector
    // more would wrap it to 0. The buffer of nothing but digits is the one that fills the lanes.
    for (const std::size_t n :
         {255 * 32 - 1, 255 * 32, 255 * 32 + 1, 255 * 32 + 63, 2 * 255 * 32 + 31, 3 * 255 * 32 + 199})
        lengths.push_back(n);
    for (const HexCounting way : Ways()) {
        SCOPED_TRACE(WayName(way));
        const CountingBy counting(way);
        for (const auto* bytes : {&mixed, &digits, &none})
            for (const std::size_t from : {0, 1, 31, 63})
                for (const std::size_t n : lengths) {
                    // The buffers have 24680 bytes. The longest length, 24679, fits from offsets 0
                    // and 1 but not from 31 or 63.
                    if (from + n > bytes->size())
                        continue;
                    const std::span<const unsigned char> part(bytes->data() + from, n);
                    ASSERT_EQ(HexDigitCount(part), DigitsOneByOne(part)) << "from " << from << ", " << n << " bytes";
                }
    }
}

TEST(HexStamp, EachWayFindsTheDigitsAtTheEdgesOfItsBlocks)
{
    constexpr std::uint64_t kBlock = 64 * 1024, kStart = 100;
    // Digits in lines, a block and more of bytes that are no digits, and digits just at the edges of
    // the blocks counted from the data start and from the end.
    std::vector<unsigned char> bytes(5 * kBlock + 777);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = i % 65 == 64 ? '\n' : static_cast<unsigned char>("0123456789ABCDEF"[i % 16]);
    for (std::uint64_t i = 0; i < kStart; ++i)
        bytes[i] = 'x';
    // The run begins one byte behind the first block edge, so that edge at 65636 can still carry a
    // digit, alone in its block. The block after it, from 131172 to 196708, holds no digit at all.
    const std::uint64_t runFrom = kStart + kBlock + 1, runTo = kStart + 3 * kBlock + 500;
    for (std::uint64_t i = runFrom; i < runTo; ++i)
        bytes[i] = ' ';
    std::vector<std::uint64_t> edges;
    for (std::uint64_t k = 1; k <= 5; ++k) {
        edges.push_back(kStart + k * kBlock);
        edges.push_back(bytes.size() - k * kBlock);
    }
    // Edges inside the blank run go, or the digits written below would break it up. Six of the ten
    // remain.
    std::erase_if(edges, [&](std::uint64_t edge) { return edge >= bytes.size() || (edge >= runFrom && edge < runTo); });
    for (const std::uint64_t edge : edges) {
        bytes[edge] = 'e';
        bytes[edge - 1] = '\r';
    }
    std::vector<std::uint64_t> indexes;
    for (const std::uint64_t edge : edges) {
        // The digits before an edge give the index of the digit on it. For the edge at 777, the
        // 677 bytes from 100 on hold 10 line feeds and one '\r', so index 666 must lead to offset
        // 777, with 665 and 667 its neighbours at 775 and 778.
        const std::uint64_t before = DigitsOneByOne({bytes.data() + kStart, edge - kStart});
        indexes.insert(indexes.end(), {before - 1, before, before + 1});
    }
    const std::uint64_t total = DigitsOneByOne({bytes.data() + kStart, bytes.size() - kStart});
    // The indexes total and total + 1 lie behind the last digit, where both searches must give
    // nullopt. Index 0 comes after the far ones, so the lookups also go backwards.
    indexes.insert(indexes.end(), {0, total - 1, total, total + 1});
    for (const HexCounting way : Ways())
        for (const bool searched : {false, true}) {
            SCOPED_TRACE(std::string(WayName(way)) + (searched ? ", counted by the search" : ""));
            const CountingBy counting(way);
            MemoryPage page(bytes);
            HexDigits hex(page);
            if (searched)
                hex.Passed(0, bytes);
            for (const std::uint64_t index : indexes)
                EXPECT_EQ(hex.Offset(kStart, index), DigitOneByOne(bytes, kStart, index)) << "digit " << index;
            // Holds counts in bytes of two digits. With an odd total the last digit makes no byte:
            // 5 digits hold 2 bytes, not 3.
            EXPECT_TRUE(hex.Holds(kStart, total / 2));
            EXPECT_FALSE(hex.Holds(kStart, total / 2 + 1));
        }
}

TEST(HexStamp, CountedBlocksWriteTheBytesOfTheByteByByteSearch)
{
    const Case cases[] = {
        {"grey, odd width, 64-digit lines", 1, 8, 333, 201, {}, 50.0f, 85.0f},
        {"CMYK, CR LF lines of 63 digits", 4, 8, 257, 190, {63, "\r\n"}, 30.0f, 80.0f},
        {"RGB, CR lines of one digit", 3, 8, 41, 37, {1, "\r"}, 50.0f, 50.0f},
        {"CMYK, one line", 4, 8, 301, 180, {0, "\n"}, 70.0f, 90.0f},
        {"grey, blank runs that split bytes", 1, 8, 199, 160, {80, "\n", 7}, 20.0f, 60.0f},
        {"CMYK, lower case, 255-digit lines", 4, 8, 211, 170, {255, "\n", 0, "", true}, 50.0f, 85.0f},
        {"grey, number at the top left", 1, 8, 257, 200, {64, "\r\n", 5, "  "}, 0.0f, 0.0f},
        {"CMYK, number over the bottom right", 4, 8, 263, 200, {64, "\n"}, 96.0f, 97.0f},
        {"RGB, number on the right edge, knocked out where dark",
         3,
         8,
         245,
         181,
         {31, "\n", 13, "\n\n"},
         100.0f,
         70.0f,
         Knockout::Auto},
        {"CMYK, knocked out always, blank runs", 4, 8, 129, 150, {64, "\r\n", 3, " "}, 40.0f, 75.0f, Knockout::Always},
    };
    for (const HexCounting way : Ways())
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(WayName(way)) + ": " + c.what);
            const CountingBy counting(way);
            TempDir dir;
            ScriptedHost host;
            CFoliotagDoc doc{host};
            doc.SetUpPages(4);
            doc.m_numbering.m_formats = PageFormats::All;
            doc.m_numbering.m_placementMode = 0;
            doc.m_numbering.m_centerX = c.x;
            doc.m_numbering.m_vertY = c.y;
            doc.m_numbering.m_pointSize = 200;
            doc.m_numbering.m_knockout = c.knockout;
            EpsRecipe recipe;
            recipe.mode = c.mode;
            recipe.bitsPerChannel = c.bits;
            recipe.width = c.width;
            recipe.height = c.height;
            recipe.encoding = 2;
            recipe.sample = [](int x, int y, int ch) {
                // The value changes with column, row and channel, so digits written one place off
                // do not go unnoticed.
                return static_cast<std::uint8_t>((x * 7 + y * 3 + ch * 50) % 256);
            };
            const EpsFile built = BuildEps(recipe);
            const std::string source = dir.File("source.eps");
            WriteFile(source, built.bytes);
            doc.AssignPaths(0, {source});
            // The count is needed before the page can be laid out anew, hence the two rounds:
            // assign the built page, rewrite it, assign it again so that the plan describes the
            // bytes to be stamped.
            const std::uint64_t digits = doc.m_pages[0]->m_hexDigits;
            ASSERT_GT(digits, 0u);
            const std::string page = LaidOut(built, digits, c.lines);
            WriteFile(source, page);
            doc.AssignPaths(0, {source});
            ASSERT_EQ(doc.m_pages[0]->m_hexDigits, digits);

            // The counted blocks, from the search that finds the keyword and from the copy's search.
            const std::string searched = dir.File("searched.eps"), given = dir.File("given.eps");
            WriteFile(searched, page);
            WriteFile(given, page);
            const StampOutcome first = StampPage(RequestFor(doc, 0, StampAtPath{}, searched));
            // The message is streamed only when the assertion fails, that is when there is one;
            // front() on the empty vector would be undefined.
            ASSERT_TRUE(first.messages.empty()) << first.messages.front();
            ASSERT_EQ(first.result, StampResult::Stamped);
            const int fd = ::open(given.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            // Must follow the first stamp, whose keywordAt it takes. The offset fits because both
            // copies began with the same bytes.
            const StampOutcome second =
                StampPage(RequestFor(doc, 0, StampIntoFile{fd, fd, page.size(), first.keywordAt}, given));
            ::close(fd);
            EXPECT_TRUE(second.messages.empty());
            std::vector<unsigned char> inMemory(page.begin(), page.end());
            EXPECT_TRUE(StampPage(RequestFor(doc, 0, StampInMemory{inMemory})).messages.empty());

            const std::string slow = dir.File("slow.eps");
            WriteFile(slow, page);
            {
                // Covers this one stamp only; a wider scope would make the reference and the
                // results come from the same search.
                ByteByByte once;
                EXPECT_TRUE(StampPage(RequestFor(doc, 0, StampAtPath{}, slow)).messages.empty());
            }
            const std::string expected = ReadFile(slow);
            // Without this, four stamps that all wrote nothing would agree and pass.
            EXPECT_TRUE(expected != page);
            // The number replaces digits in place, so the length must not change.
            EXPECT_EQ(expected.size(), page.size());
            EXPECT_TRUE(ReadFile(searched) == expected);
            EXPECT_TRUE(ReadFile(given) == expected);
            EXPECT_TRUE(std::string(inMemory.begin(), inMemory.end()) == expected);
        }
}

// A page cut inside its hex data is past its end by either way of finding the digits.
TEST(HexStamp, ACutPageIsPastItsEndEitherWay)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};
    doc.SetUpPages(4);
    doc.m_numbering.m_formats = PageFormats::All;
    EpsRecipe recipe;
    recipe.mode = 4;
    recipe.width = 300;
    recipe.height = 200;
    recipe.encoding = 2;
    const EpsFile built = BuildEps(recipe);
    const std::string source = dir.File("source.eps");
    WriteFile(source, built.bytes);
    // The plan is made from the whole page, and only the copy is cut. The request therefore asks
    // for digits that the 1000 bytes left behind the data start do not have.
    doc.AssignPaths(0, {source});
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte);
        const std::string copy = dir.File("copy.eps");
        WriteFile(copy, built.bytes.substr(0, built.dataOffset + 1000));
        FindHexDigitsByteByByte(byteByByte);
        const StampOutcome outcome = StampPage(RequestFor(doc, 0, StampAtPath{}, copy));
        // Set back before the assertions, since a failing ASSERT_EQ returns from the test and
        // would leave the switch on for the tests after it.
        FindHexDigitsByteByByte(false);
        ASSERT_EQ(outcome.messages.size(), 1u);
        // The Japanese text says that the end of the file is exceeded; it has to match the wording
        // of the stamp's message.
        EXPECT_NE(outcome.messages[0].find("ファイルの終わりを越えています"), std::string::npos);
        EXPECT_EQ(outcome.result, StampResult::Unchanged);
    }
}

} // namespace
