// SPDX-License-Identifier: MIT
#include "eps/LengthCounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Goes through iterators, so any character, a null included, becomes one byte and the size is that
// of the text.
Bytes Of(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Reads four bytes, lowest first, without a bounds check: at + 3 must lie inside bytes.
std::uint32_t Le32(const Bytes& bytes, std::size_t at)
{
    // The top byte is widened to unsigned before its shift, since 24 places could otherwise reach
    // an int's sign bit.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The counterpart of Le32: writes the low four bytes of value, lowest first, over bytes that must
// already exist.
void Put32(Bytes& bytes, std::size_t at, std::size_t value)
{
    for (std::size_t n = 0; n < 4; ++n)
        bytes[at + n] = static_cast<unsigned char>(value >> (8 * n));
}

// XOR of the fourteen little-endian words in bytes 0 to 27. Bytes 28 and 29 hold the sum itself
// and stay out, so it can be taken before they are filled or checked against a finished header.
std::uint16_t Checksum(const Bytes& header)
{
    std::uint16_t sum = 0;
    for (std::size_t n = 0; n < 28; n += 2)
        sum ^= static_cast<std::uint16_t>(header[n] | header[n + 1] << 8);
    return sum;
}

// A DOS EPS file: the header, a WMF preview before the PostScript, the PostScript, a TIFF preview
// after it; the header's checksum counted or FFFF.
Bytes DosEps(const std::string& ps, bool checksum)
{
    using namespace std::string_literals;
    // The s suffix keeps the null after II* and what follows it; a plain literal would end the
    // string there.
    const std::string wmf = "WMF-preview", tiff = "II*\0TIFF-preview-bytes"s;
    Bytes file(30, 0);
    file[0] = 0xC5, file[1] = 0xD0, file[2] = 0xD3, file[3] = 0xC6;
    // The PostScript starts after the 30 header bytes and the 11 of the WMF preview, at 41.
    Put32(file, 4, 30 + wmf.size());
    Put32(file, 8, ps.size());
    Put32(file, 12, 30);
    Put32(file, 16, wmf.size());
    Put32(file, 20, 30 + wmf.size() + ps.size());
    Put32(file, 24, tiff.size());
    // Taken only now, because the sum covers the positions and lengths written above.
    const std::uint16_t sum = checksum ? Checksum(file) : 0xFFFF;
    file[28] = static_cast<unsigned char>(sum), file[29] = static_cast<unsigned char>(sum >> 8);
    const std::string rest = wmf + ps + tiff;
    file.resize(30 + rest.size());
    std::copy(rest.begin(), rest.end(), file.begin() + 30);
    return file;
}

// Position of the first match, or std::string::npos when there is none; null bytes in the previews
// do not stop the search.
std::size_t Find(const Bytes& bytes, const std::string& text)
{
    const std::string all(bytes.begin(), bytes.end());
    return all.find(text);
}

// The count of 21 is "beginimage\r\n" (12) plus "ABCDE~>\r\n" (9), so the data ends right where
// %%EndBinary begins.
const std::string kPs = "%!PS-Adobe-3.0 EPSF-3.0\r\n%ImageData: 4 1 8 1 0 4 7 \"beginimage\"\r\n"
                        "%%BeginBinary:         21\r\nbeginimage\r\nABCDE~>\r\n%%EndBinary\r\nshowpage\r\n";

} // namespace

// One byte of the data is replaced by five, so each length or position that spans or follows the
// splice must rise by 4, and nothing else may change.
TEST(LengthCounts, DosHeaderBinaryCountAndPreviewAfterThePostScriptFollowTheGrowth)
{
    for (const bool checksum : {false, true}) {
        const Bytes source = DosEps(kPs, checksum);
        const std::size_t data = Find(source, "ABCDE");
        const LengthChangedCopy plan = PlanLengthChangedCopy(source, {{data, 1, Of("!!!!!")}});
        ASSERT_TRUE(plan.Made()) << plan.refusal;
        const Bytes copy = CopyBytes(source, plan);
        ASSERT_EQ(copy.size(), source.size() + 4);
        EXPECT_EQ(plan.size, copy.size());
        EXPECT_EQ(Le32(copy, 4), Le32(source, 4));
        EXPECT_EQ(Le32(copy, 8), Le32(source, 8) + 4);
        EXPECT_EQ(Le32(copy, 12), 30u) << "the WMF preview before the PostScript stays";
        EXPECT_EQ(Le32(copy, 20), Le32(source, 20) + 4) << "the TIFF preview after it moves";
        const std::uint16_t sum = static_cast<std::uint16_t>(copy[28] | copy[29] << 8);
        // 21 + 4 = 25 still has two digits, so the comment line keeps its length and offsets
        // before the splice hold in both files.
        EXPECT_EQ(sum, checksum ? Checksum(copy) : 0xFFFF);
        // The count keeps its width and now reaches the same end comment.
        const std::size_t count = Find(copy, "%%BeginBinary:         25\r\n");
        ASSERT_NE(count, std::string::npos);
        const std::size_t start = count + std::string("%%BeginBinary:         25\r\n").size();
        // The 13 bytes after the 25 counted ones are the end comment with its line end.
        EXPECT_EQ(
            std::string(copy.begin() + static_cast<long>(start + 25), copy.begin() + static_cast<long>(start + 38)),
            "%%EndBinary\r\n");
        // Every byte but the header's counts and the splice is the source's: the TIFF whole.
        const Bytes tiffSource(source.begin() + Le32(source, 20), source.end());
        const Bytes tiffCopy(copy.begin() + Le32(copy, 20), copy.end());
        EXPECT_EQ(tiffCopy, tiffSource);
        // The 14 characters of the keyword and 9 blanks put the two digits at count + 23 and count
        // + 24; the comparisons run up to them and on from behind them.
        EXPECT_EQ(Bytes(copy.begin() + 30, copy.begin() + static_cast<long>(count + 23)),
                  Bytes(source.begin() + 30, source.begin() + static_cast<long>(count + 23)));
        EXPECT_EQ(Bytes(copy.begin() + static_cast<long>(count + 25), copy.begin() + static_cast<long>(data)),
                  Bytes(source.begin() + static_cast<long>(count + 25), source.begin() + static_cast<long>(data)));
    }
}

// Each case replaces the first occurrence of from by to and compares the whole text. For the
// nested counts, the data grows by 3 and the inner count by a digit (9 to 12), so the outer one
// goes from 36 to 36 + 3 + 1 = 40.
TEST(LengthCounts, CountsAreWrittenAsTheirCommentsCountThem)
{
    struct Case {
        std::string name, ps, from, to, expected;
    };
    const std::vector<Case> cases = {
        {"a count that no longer fits its blanks grows", "%%BeginBinary: 9\nXXXXXXXXX\n%%EndBinary\n", "X", "YYYY",
         "%%BeginBinary: 12\nYYYYXXXXXXXX\n%%EndBinary\n"},
        {"a count without a blank stays without", "%%BeginBinary:9\nXXXXXXXXX\n", "X", "YY",
         "%%BeginBinary:10\nYYXXXXXXXX\n"},
        {"a shrinking count keeps its width", "%%BeginBinary:  10\nXXXXXXXXXX\n", "XXXX", "",
         "%%BeginBinary:   6\nXXXXXX\n"},
        {"BeginData counts bytes", "%%BeginData: 5 ASCII Bytes\nXXXXX\n%%EndData\n", "X", "YY",
         "%%BeginData: 6 ASCII Bytes\nYYXXXX\n%%EndData\n"},
        {"BeginData counts lines", "%%BeginData: 2 ASCII Lines\nXX\nXX\n%%EndData\n", "XX\n", "XX\nZZ\n",
         "%%BeginData: 3 ASCII Lines\nXX\nZZ\nXX\n%%EndData\n"},
        {"lines added to a lines count in the same line do not count", "%%BeginData: 2 ASCII Lines\nXX\nXX\n", "X",
         "YYY", "%%BeginData: 2 ASCII Lines\nYYYX\nXX\n"},
        {"an outer count holds the inner one's growth too",
         "%%BeginData: 36 Binary Bytes\n%%BeginBinary: 9\nXXXXXXXXX\n%%EndBinary\n%%EndData\n", "X", "YYYY",
         "%%BeginData: 40 Binary Bytes\n%%BeginBinary: 12\nYYYYXXXXXXXX\n%%EndBinary\n%%EndData\n"},
        {"a count whose data ends before the change stays", "%%BeginBinary: 2\nAB\n%%EndBinary\nXX\n", "X", "YYY",
         "%%BeginBinary: 2\nAB\n%%EndBinary\nYYYX\n"},
        {"a count not at a line's start is no count", "% %%BeginBinary: 2\nXX\n", "X", "YYY",
         "% %%BeginBinary: 2\nYYYX\n"},
    };
    for (const Case& c : cases) {
        const Bytes source = Of(c.ps);
        const std::size_t at = Find(source, c.from);
        const LengthChangedCopy plan = PlanLengthChangedCopy(source, {{at, c.from.size(), Of(c.to)}});
        // Ends the test at a refused plan, before CopyBytes is given one.
        ASSERT_TRUE(plan.Made()) << c.name << ": " << plan.refusal;
        const Bytes copy = CopyBytes(source, plan);
        EXPECT_EQ(std::string(copy.begin(), copy.end()), c.expected) << c.name;
    }
}

TEST(LengthCounts, ChangesACountCannotFollowAreRefused)
{
    struct Case {
        std::string name;
        Bytes file;
        Splice splice;
    };
    // The counted data is bytes 17 to 19; a splice of four bytes at 19 starts inside it and ends
    // beyond it.
    const Bytes counted = Of("%%BeginBinary: 3\nXXX\nYYY\n");
    Bytes lying = DosEps(kPs, false);
    // The PostScript starts at 41, so a length equal to the whole file's puts its end 41 bytes
    // past the file.
    Put32(lying, 8, lying.size());
    const Bytes dos = DosEps(kPs, false);
    const std::vector<Case> cases = {
        {"across the end of a count's data", counted, {19, 4, Of("ZZ")}},
        {"a DOS header whose PostScript runs past the file", lying, {40, 1, Of("ZZ")}},
        {"outside the PostScript", dos, {dos.size() - 3, 1, Of("ZZ")}},
    };
    for (const Case& c : cases) {
        const LengthChangedCopy plan = PlanLengthChangedCopy(c.file, {c.splice});
        EXPECT_FALSE(plan.Made()) << c.name;
    }
    // Both splices lie inside the counted data but share byte 18.
    const LengthChangedCopy overlapping = PlanLengthChangedCopy(counted, {{17, 2, Of("A")}, {18, 2, Of("B")}});
    EXPECT_FALSE(overlapping.Made());
}

// Five bytes for five: lengths, positions and the counted checksum must all come out as in the
// source, so the expected file differs in those five bytes alone.
TEST(LengthCounts, SplicesOfTheSameLengthChangeNoCount)
{
    const Bytes source = DosEps(kPs, true);
    const std::size_t data = Find(source, "ABCDE");
    const LengthChangedCopy plan = PlanLengthChangedCopy(source, {{data, 5, Of("VWXYZ")}});
    ASSERT_TRUE(plan.Made());
    Bytes expected = source;
    std::copy_n("VWXYZ", 5, expected.begin() + static_cast<long>(data));
    EXPECT_EQ(CopyBytes(source, plan), expected);
}
