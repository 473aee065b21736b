// SPDX-License-Identifier: MIT
// A page read once: copied through one buffer and searched for the keyword on the way, with the
// copy and the match a search of the whole file finds, across block edges; the kernel's copy
// kept where the file system clones or copies on its server.
#include "eps/ScanPrimitives.h"
#include "numbering/PageCopy.h"
#include "numbering/Run.h"
#include "support/LoopMount.h"
#include "support/RunPlanTest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Checks the one-pass page copy at three levels: the copying loop alone, the page copy on a real
// mounted file system, and a whole numbering run. Each level writes generated bytes with the
// keyword at a chosen offset, lets the code under test copy them, then compares the result with a
// plain read and, where a position is expected, with a backward search or a known offset. The
// generated text steps one or two letters at a time, starting "abdf", so "beginimage", whose first
// step is three letters, turns up only where a test puts it.
std::string Filler(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7919 >> 3) % 26);
    return bytes;
}

// Where the whole-file search backward finds the last occurrence among the first limit bytes.
std::optional<std::uint64_t> LastIn(const std::string& bytes, const std::string& keyword, std::size_t limit)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The limit cuts the searched range, so a match must lie wholly within it. With the keyword at
    // 20 and 115 and a limit of 120, the second would end at 125, so the answer is 20.
    const unsigned char* found =
        FindBytesReverse(data, keyword.c_str(), static_cast<std::ptrdiff_t>(std::min(limit, bytes.size())));
    if (found == nullptr)
        return std::nullopt;
    return static_cast<std::uint64_t>(found - data);
}

TEST(CopyAndSearch, CopiesTheBytesAndFindsTheLastOccurrenceAcrossBlockEdges)
{
    struct Case {
        const char* name;
        // Passed to CopyAndSearch as its block size; 16 puts an edge at every multiple of 16, so a
        // short input covers many splits.
        std::size_t block;
        std::string keyword;
        std::vector<std::size_t> at; // where the keyword is written, in order
        std::size_t size;
        std::size_t limit; // the bytes copied; the file may be longer
    };
    const std::size_t big = kSearchBlock;
    // Each offset fixes how the keyword is split. At 11 it covers 11 to 20 and crosses the edge at
    // 16; at 15 one byte lies before that edge; at 23 only its last byte, 32, falls in the next
    // block. The 31-byte keyword at 50 touches three blocks, so carrying over a single
    // neighbouring block's worth of bytes is put to the test.
    const Case cases[] = {
        {"absent", 16, "beginimage", {}, 200, 200},
        {"at the first byte", 16, "beginimage", {0}, 200, 200},
        {"ending at the last byte", 16, "beginimage", {190}, 200, 200},
        {"across the first edge", 16, "beginimage", {11}, 200, 200},
        {"one byte before the edge", 16, "beginimage", {15}, 200, 200},
        {"one byte left after the edge", 16, "beginimage", {23}, 200, 200},
        {"the last of three, across an edge", 16, "beginimage", {3, 60, 124}, 200, 200},
        {"the last of two, the second in a short last block", 16, "beginimage", {40, 195}, 205, 205},
        {"longer than a block", 16, "a keyword longer than the block", {50}, 200, 200},
        {"one byte", 16, "#", {5, 16, 31}, 200, 200},
        {"overlapping", 16, "abab", {30, 32, 34}, 200, 200},
        {"past the bytes copied", 16, "beginimage", {20, 150}, 200, 120},
        {"across the end of the bytes copied", 16, "beginimage", {20, 115}, 200, 120},
        {"across a real block's edge", big, "beginimage", {big - 4}, 2 * big + 100, 2 * big + 100},
        {"across the second real edge", big, "beginimage", {100, 2 * big - 9}, 3 * big, 3 * big},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = Filler(c.size);
        for (std::size_t at : c.at)
            bytes.replace(at, c.keyword.size(), c.keyword);
        // Replacing near the end would lengthen the string if the keyword ran past it; this holds
        // the file to the size the case states.
        bytes.resize(c.size);
        WriteFile(dir.File("in"), bytes);
        const int in = ::open(dir.File("in").c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(dir.File("out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        std::uint64_t copied = 0;
        // Starts with a value no case expects, so the absent case passes only if the call itself
        // clears it.
        std::optional<std::uint64_t> last = 12345;
        int error = 0;
        EXPECT_TRUE(CopyAndSearch(in, out, c.limit, c.keyword, copied, last, error, c.block)) << error;
        ::close(in);
        ::close(out);
        EXPECT_EQ(copied, c.limit);
        EXPECT_EQ(ReadFile(dir.File("out")), bytes.substr(0, c.limit));
        EXPECT_EQ(last, LastIn(bytes, c.keyword, c.limit));
    }
}

TEST(CopyAndSearch, AReadOrAWriteThatFailsIsReportedWithItsErrno)
{
    TempDir dir;
    WriteFile(dir.File("in"), Filler(1000));
    // The copy must exist beforehand, because the opens below do not pass O_CREAT.
    WriteFile(dir.File("out"), "");
    struct Case {
        const char* name;
        std::string in;
        int inFlags;
        int outFlags;
        int error;
    };
    // Both descriptors open successfully, so the failure comes from the transfer: reading a folder
    // gives EISDIR, and writing to a read-only descriptor gives EBADF.
    for (const Case& c : {Case{"a folder to read", dir.Path(), O_RDONLY | O_DIRECTORY, O_RDWR, EISDIR},
                          Case{"a copy open for reading only", dir.File("in"), O_RDONLY, O_RDONLY, EBADF}}) {
        SCOPED_TRACE(c.name);
        const int in = ::open(c.in.c_str(), c.inFlags | O_CLOEXEC);
        const int out = ::open(dir.File("out").c_str(), c.outFlags | O_CLOEXEC);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        std::uint64_t copied = 0;
        std::optional<std::uint64_t> last;
        int error = 0;
        EXPECT_FALSE(CopyAndSearch(in, out, 1000, "beginimage", copied, last, error));
        EXPECT_EQ(error, c.error);
        ::close(in);
        ::close(out);
    }
}

TEST(CopyAndSearch, TheServerCopiesOnNetworkFileSystemsOnly)
{
    struct Case {
        long type;
        bool server;
    };
    // The last value has its upper 32 bits all set, as sign extension of a 32-bit type leaves
    // them, and must still count as a network file system.
    for (const Case c : {Case{NFS_SUPER_MAGIC, true}, Case{static_cast<long>(CIFS_SUPER_MAGIC), true},
                         Case{static_cast<long>(SMB2_SUPER_MAGIC), true}, Case{SMB_SUPER_MAGIC, true},
                         Case{CEPH_SUPER_MAGIC, true}, Case{EXT4_SUPER_MAGIC, false}, Case{XFS_SUPER_MAGIC, false},
                         Case{static_cast<long>(BTRFS_SUPER_MAGIC), false}, Case{TMPFS_MAGIC, false},
                         Case{static_cast<long>(0xFFFFFFFFFF534D42ll), true}})
        EXPECT_EQ(CopiesOnTheServer(c.type), c.server) << std::hex << c.type;
}

// A page on a file system of its own: where it clones (XFS with reflink) the copy is a clone and
// is not searched; elsewhere it is searched on its way.
class SearchedCopy : public ::testing::TestWithParam<LoopFileSystem> {};

TEST_P(SearchedCopy, ClonesWhereTheFileSystemClonesAndSearchesElsewhere)
{
    TempDir dir;
    // Declared after dir, so it is destroyed first, while the folder it was given still exists.
    LoopMount disk(dir.Path(), 300ll << 20, GetParam());
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    std::string bytes = Filler(3 * kSearchBlock);
    // Three letters fall before the block edge and seven after it, so a search of each block by
    // itself would miss the keyword.
    bytes.replace(kSearchBlock - 3, 10, "beginimage");
    const std::string source = disk.Path() + "/source.eps";
    WriteFile(source, bytes);
    for (const std::string keyword : {"beginimage", ""}) {
        SCOPED_TRACE(keyword.empty() ? "no keyword" : keyword);
        // Source and copy share one mount, since a clone cannot cross file systems. The second
        // pass publishes over the first pass's copy.
        const std::string destination = disk.Path() + "/copy.eps";
        PageCopy copy;
        int error = 0;
        ASSERT_TRUE(copy.Make(source, destination, error, keyword)) << error;
        // The outer optional is empty when no search took place, which differs from a search that
        // found nothing, where only the inner one is empty.
        if (GetParam() == LoopFileSystem::Xfs || keyword.empty())
            EXPECT_FALSE(copy.Keyword().has_value());
        else
            EXPECT_EQ(copy.Keyword(), std::optional<std::optional<std::uint64_t>>(kSearchBlock - 3));
        ASSERT_TRUE(copy.Publish(error)) << error;
        EXPECT_EQ(ReadFile(destination), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(LoopMounted, SearchedCopy, ::testing::Values(LoopFileSystem::Xfs, LoopFileSystem::Ext4),
                         [](const auto& p) { return p.param == LoopFileSystem::Xfs ? "Xfs" : "Ext4"; });

// The run's outputs are the stamp of the source in memory, which searches the whole file
// backward, with the keyword's line anywhere: early, or straddling a block edge after a long
// header.
class OnePassRun : public RunPlanTest, public ::testing::WithParamInterface<LoopFileSystem> {};

TEST_P(OnePassRun, TheOutputsAreTheStampOfTheWholeFile)
{
    LoopMount disk(dir.Path(), 300ll << 20, GetParam());
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    out = disk.Path() + "/out";
    SetUpPlan(8);
    EpsRecipe recipe;
    recipe.width = 1000;
    recipe.height = 700;
    const EpsFile plain = BuildEps(recipe);
    // The keyword's line ends right where the image data begins, so stepping back over the newline
    // and the keyword gives its offset without padding.
    const std::size_t keywordAt = plain.dataOffset - recipe.keyword.size() - recipe.newline.size();
    // The first entry needs no padding; the others start just before or just after a block edge.
    // None may be below keywordAt, or the unsigned subtraction in the loop would wrap.
    const std::vector<std::size_t> lasts = {keywordAt, kSearchBlock - 4, kSearchBlock - 1, 2 * kSearchBlock - 9,
                                            2 * kSearchBlock + 1};
    std::vector<std::string> sources;
    for (std::size_t k = 0; k < lasts.size(); ++k) {
        // A fresh copy for each page, so padding does not build up from one page to the next.
        EpsRecipe page = recipe;
        // Comment lines that move the keyword's line to where the case wants it.
        for (std::size_t left = lasts[k] - keywordAt; left > 0;) {
            const std::size_t line = std::min<std::size_t>(left, 120);
            // Each piece adds exactly line bytes: a percent sign, the filler and a two-byte line
            // end. Fewer than three bytes cannot hold that, so they become bare percent signs in
            // front of whatever follows; 122 bytes give one full line and then "%%".
            page.extraHeader += line < 3 ? std::string(line, '%') : "%" + std::string(line - 3, 'x') + "\r\n";
            left -= line;
        }
        const std::string path = disk.Path() + "/page" + std::to_string(k) + ".eps";
        sources.push_back(Source(static_cast<int>(k), page, path));
        // Proves that the padding put the keyword at the intended offset; otherwise the run could
        // pass without testing the edge.
        ASSERT_EQ(ReadFile(path).find(recipe.keyword + "\r\n", lasts[k]), lasts[k]);
    }
    NumberPages(doc, 1, [](int, const PageOutcome&) {});
    for (std::size_t k = 0; k < sources.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string output = ReadFile(OutputPath(doc, static_cast<int>(k)));
        // Compared inside EXPECT_TRUE so that a mismatch does not print whole image files.
        EXPECT_TRUE(output == Stamped(static_cast<int>(k), sources[k]));
        // Rules out an output that is merely the unstamped copy.
        EXPECT_FALSE(output == ReadFile(sources[k]));
    }
}

INSTANTIATE_TEST_SUITE_P(LoopMounted, OnePassRun, ::testing::Values(LoopFileSystem::Xfs, LoopFileSystem::Ext4),
                         [](const auto& p) { return p.param == LoopFileSystem::Xfs ? "Xfs" : "Ext4"; });

} // namespace
