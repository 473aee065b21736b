// SPDX-License-Identifier: MIT
#include "eps/Ascii85.h"
#include "eps/LengthCounts.h"
#include "support/RealEps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Of(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Built from iterators rather than a C string, so zero bytes in decoded data stay in the text
// instead of ending it.
std::string Text(const Bytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// The text with its splices made (offsets from its start).
Bytes Spliced(const Bytes& text, std::vector<Splice> splices)
{
    // The loop below copies forward only, so the splices must come in rising offset and must not
    // overlap; an offset below the last end would give a reversed range.
    std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.offset < b.offset; });
    Bytes out;
    std::uint64_t at = 0;
    for (const Splice& s : splices) {
        out.insert(out.end(), text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(s.offset));
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        // Moves past the replaced bytes, counted in the source text and not in the output, so
        // splices that change the length don't shift later offsets. Replacing the one byte at 0
        // with five leaves this at 1.
        at = s.offset + s.length;
    }
    out.insert(out.end(), text.begin() + static_cast<long>(at), text.end());
    return out;
}

Bytes ReadFile(const std::string& path)
{
    // Binary mode keeps each CR LF pair as it is in the file, which the offsets and counts below
    // rely on. A file that can't be opened gives an empty result.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(Ascii85, DecodesAsTheFilterDoes)
{
    struct Case {
        std::string text;
        std::string bytes;
    };
    // The zero bytes are built by count because a literal would end at its first zero. A last
    // group of n characters gives n - 1 bytes: the three in "DfP" give the "or" of "Hello, Wor".
    const std::vector<Case> cases = {
        {"87cURD]i,\"Ebo80~>", "Hello World!"}, {"z~>", std::string(4, '\0')},
        {"!!!!!~>", std::string(4, '\0')},      {"87c\r\nURD]\ti,\"E bo8\n0~>trailing", "Hello World!"},
        {"87cURD_*#4DfP~>", "Hello, Wor"},      {"s8W-!~>", "\xff\xff\xff\xff"},
    };
    for (const Case& c : cases) {
        const auto data = DecodeAscii85(Of(c.text));
        ASSERT_TRUE(data) << c.text;
        EXPECT_EQ(Text(data->bytes), c.bytes) << c.text;
        // The end is the offset just past the "~>" marker, so text after it is not consumed.
        EXPECT_EQ(data->end, c.text.find("~>") + 2);
    }
    // In order: two texts with no end marker, a z inside a group, a group one above the largest
    // 32-bit value, a character outside the alphabet, and a last group of a single character, too
    // short to hold a byte.
    for (const std::string bad : {"87cUR", "87cURD]i,\"Ebo80", "8z7cUR~>", "s8W-\"~>", "87cUR{~>", "8~>"})
        EXPECT_FALSE(DecodeAscii85(Of(bad))) << bad;
}

TEST(Ascii85, OnlyTheGroupsWhoseBytesChangeAreWrittenAgain)
{
    // Four groups: 'z', one across a line break, a plain one, a short last one.
    const Bytes text = Of("z87c\nURD]i,\"Ebo80~>");
    const auto data = DecodeAscii85(text);
    ASSERT_TRUE(data);
    // Four bytes from each group: z gives 0 to 3, the group across the break 4 to 7, then 8 to 11
    // and 12 to 15. The offsets in the cases below follow from this.
    ASSERT_EQ(data->bytes.size(), 16u);
    struct Case {
        std::string name;
        std::vector<std::pair<std::size_t, unsigned char>> changes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"nothing changed", {}, "z87c\nURD]i,\"Ebo80~>"},
        {"a z group that becomes other bytes grows by four", {{0, 'A'}}, "5l^lb87c\nURD]i,\"Ebo80~>"},
        {"a group across a line break keeps the break", {{4, 'A'}}, "z6\"O\nkKD]i,\"Ebo80~>"},
        {"a group that becomes zero is written out, never z",
         {{8, 0}, {9, 0}, {10, 0}, {11, 0}},
         "z87c\nUR!!!!!Ebo80~>"},
        {"only the last group is written again", {{12, 'x'}}, "z87c\nURD]i,\"G\\gn6~>"},
    };
    for (const Case& c : cases) {
        Bytes changed = data->bytes;
        for (const auto& [at, byte] : c.changes)
            changed[at] = byte;
        const Bytes copy = Spliced(text, Ascii85Splices(*data, text, changed));
        EXPECT_EQ(Text(copy), c.expected) << c.name;
        // Decoding the result checks the splices apart from the expected strings written by hand.
        const auto again = DecodeAscii85(copy);
        ASSERT_TRUE(again) << c.name;
        EXPECT_EQ(again->bytes, changed) << c.name;
    }
}

TEST(Ascii85, DataOfAnotherLengthKeepsTheGroupsBeforeTheChangeAndTheLineWidth)
{
    const Bytes text = Of("87cURD]i,\"\n");
    Bytes full = Of("87cURD]i,\"Ebo80\n87cURD]i,\"Ebo80\n87cUR~>");
    const auto data = DecodeAscii85(full);
    ASSERT_TRUE(data);
    // Two whole groups are kept, then 49 new bytes stand in for the last 20, so the data grows
    // from 28 bytes to 57.
    Bytes changed(data->bytes.begin(), data->bytes.begin() + 8);
    const std::string tail = "A different tail, longer than the one it replaces";
    changed.insert(changed.end(), tail.begin(), tail.end());
    const auto splices = Ascii85Splices(*data, full, changed);
    ASSERT_EQ(splices.size(), 1u);
    // Two groups of five characters take up offsets 0 to 9.
    EXPECT_EQ(splices[0].offset, 10u) << "the first two groups stay";
    const Bytes copy = Spliced(full, splices);
    const auto again = DecodeAscii85(copy);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes, changed);
    EXPECT_EQ(Text(copy).substr(0, 10), "87cURD]i,\"");
    // Measures each line that ends in a newline against the source's 15 characters; the first
    // joins ten kept characters to five new ones. What follows the last newline is not measured.
    for (std::size_t start = 0, end; (end = Text(copy).find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_EQ(end - start, 15u) << Text(copy);
    static_cast<void>(text);
}

// The real ASCII85 bitmap page: its bits under a rectangle inverted, the copy made with its counts
// written again; it decodes to the same bytes but those, its %%BeginBinary: count reaches
// %%EndBinary again and the DOS header's PostScript length reaches the end of the PostScript.
TEST(Ascii85, TheRealBitmapPageDecodesAsItWasButUnderTheChange)
{
    const Bytes file = ReadFile(RealEps("pillow_1.eps"));
    const std::string all = Text(file);
    const std::size_t keyword = all.rfind("beginimage\r\n");
    ASSERT_NE(keyword, std::string::npos);
    // Skips the ten letters of the keyword and its CR LF to reach the first character of the data.
    const std::size_t start = keyword + 12;
    const std::span<const unsigned char> text(file.data() + start, file.size() - start);
    const auto data = DecodeAscii85(text);
    ASSERT_TRUE(data);
    // 67 rows of 13 bytes, the row size used to index the changes below.
    ASSERT_EQ(data->bytes.size(), 13u * 67u);
    // XOR with a nonzero value alters a byte whatever it held, so all 72 bytes touched below
    // differ from the source.
    Bytes changed = data->bytes;
    // Rows 3 to 20, the bytes of pixels 48 to 79: the source's one z group (row 5) among others.
    for (std::size_t row = 3; row < 21; ++row)
        for (std::size_t b = 6; b < 10; ++b)
            changed[row * 13 + b] = static_cast<unsigned char>(changed[row * 13 + b] ^ 0x5A);
    std::vector<Splice> splices = Ascii85Splices(*data, text, changed);
    bool grew = false;
    for (Splice& s : splices) {
        grew = grew || s.Growth() > 0;
        // The splices count from the start of the encoded data, while the plan is made for the
        // whole file.
        s.offset += start;
    }
    EXPECT_TRUE(grew) << "a z group under the change grows";
    const LengthChangedCopy plan = PlanLengthChangedCopy(file, splices);
    ASSERT_TRUE(plan.Made()) << plan.refusal;
    const Bytes copy = CopyBytes(file, plan);
    const std::string copied = Text(copy);
    // The source's start offset still fits the copy only because the count ahead of the data keeps
    // its width, as checked below.
    const auto again = DecodeAscii85(std::span<const unsigned char>(copy).subspan(start));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes, changed);
    const std::size_t count = copied.rfind("%%BeginBinary:");
    const std::size_t countEnd = copied.find("\r\n", count);
    // The keyword is 14 characters long; the number runs from there to the line's CR.
    const std::size_t value = std::stoul(copied.substr(count + 14, countEnd - count - 14));
    // Counting starts after the CR LF of the count's line and stops just before the LF that
    // precedes %%EndBinary.
    EXPECT_EQ(copied.substr(countEnd + 2 + value, 12), "\n%%EndBinary") << "as the source's count reaches it";
    EXPECT_EQ(countEnd - count, all.find("\r\n", all.rfind("%%BeginBinary:")) - all.rfind("%%BeginBinary:"))
        << "the count keeps its width";
    const PostScriptSection ps = PostScriptOf(copy), was = PostScriptOf(file);
    // The section must grow by exactly as much as the file does, which puts all the added bytes
    // inside the PostScript.
    EXPECT_EQ(ps.length - was.length, copy.size() - file.size());
    // The same last ten bytes show that the new length stops at the same place in the PostScript,
    // neither short of it nor past it.
    EXPECT_EQ(copied.substr(ps.start + ps.length - 10), all.substr(was.start + was.length - 10));
    // The lines of the data: as many, each changed only by groups written again.
    EXPECT_EQ(std::count(copy.begin(), copy.end(), '\n'), std::count(file.begin(), file.end(), '\n'));
}
