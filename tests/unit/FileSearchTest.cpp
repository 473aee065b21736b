// SPDX-License-Identifier: MIT
// Searches over a file read block by block find what the same search over the whole file
// finds, wherever the blocks fall, and a file that shrinks is only an earlier end.
#include "eps/FileSearch.h"
#include "eps/ScanPrimitives.h"
#include "framework/BlockReader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <random>
#include <set>
#include <unistd.h>

namespace {

// Compares searches through a BlockReader with the same searches over the bytes in memory.
// OpenFile puts the bytes on disk and keeps the descriptor that the readers use, so it has to
// outlive them. Planted makes the content, BlockEdges predicts where blocks end so that patterns
// can be placed around those points, and Whole gives the expected answer. The last test cuts the
// file while a reader is in use.
class OpenFile {
public:
    // The name in dir is fixed, so two instances alive in one TempDir would share a file.
    OpenFile(const TempDir& dir, const std::string& bytes) : m_path(dir.File("file")), m_bytes(bytes)
    {
        WriteFile(m_path, bytes);
        // Opened for writing too, because tests patch and truncate the file through this
        // descriptor.
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~OpenFile() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return m_fd; }
    // The size at construction; it does not follow a later ftruncate, which the shrinking test
    // relies on.
    std::uint64_t Size() const { return m_bytes.size(); }

private:
    std::string m_path;
    std::string m_bytes;
    int m_fd = -1;
};

const unsigned char* Data(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Going forward, from is where the search starts; in reverse it is the bound, counted from the
// start of the bytes, that the search works back from.
std::optional<std::uint64_t> Whole(const std::string& bytes, const char* pattern, std::uint64_t from, bool reverse)
{
    const unsigned char* base = Data(bytes);
    const unsigned char* hit = reverse
                                   ? FindBytesReverse(base, pattern, static_cast<std::ptrdiff_t>(from))
                                   : FindBytes(base + from, pattern, static_cast<std::ptrdiff_t>(bytes.size() - from));
    if (hit == nullptr)
        return std::nullopt;
    // Measured from the start of the bytes, not from where the search began, to match the offsets
    // of the file searches.
    return static_cast<std::uint64_t>(hit - base);
}

// Filler of bytes that never make the pattern, with the pattern planted at the offsets.
std::string Planted(std::size_t size, const std::string& pattern, const std::vector<std::size_t>& at)
{
    std::string bytes(size, 'x');
    // A fixed seed gives the same filler on every run.
    std::mt19937 random(7);
    // The ten characters include b and a but no e, g, i, m or n, so "beginimage" can start to
    // match but never complete by chance.
    for (char& c : bytes)
        c = static_cast<char>("abcdwxyz \n"[random() % 10]);
    // An offset where the pattern would not fit is skipped, so the size stays as asked.
    for (std::size_t offset : at)
        if (offset + pattern.size() <= size)
            bytes.replace(offset, pattern.size(), pattern);
    return bytes;
}

// Where blocks read from the start (or back from the end) of a file begin: 4 KiB, then four
// times larger each time up to 1 MiB, each overlapping the one before by overlap bytes.
std::vector<std::uint64_t> BlockEdges(std::uint64_t size, std::uint64_t overlap)
{
    std::vector<std::uint64_t> edges;
    std::uint64_t block = 4096;
    for (std::uint64_t at = 0; at < size;) {
        // Records the end of each block. With an overlap of 9 the first edges are 4096, then 4096
        // - 9 + 16384 = 20471. The last may lie past size, so callers check. The overlap must stay
        // below 4096 or the loop would not advance.
        at += block;
        edges.push_back(at);
        at -= overlap;
        block = std::min<std::uint64_t>(block * 4, std::uint64_t{1} << 20);
    }
    return edges;
}

TEST(FileSearch, FindsWhatASearchOfTheWholeFileFindsWhereverTheBlocksFall)
{
    TempDir dir;
    const std::string pattern = "beginimage";
    // Long enough for blocks to reach the 1 MiB cap, with a last one that is only partly filled.
    const std::uint64_t size = 3 * (std::uint64_t{1} << 20) + 123;
    const std::string filler = Planted(size, pattern, {});
    OpenFile file(dir, filler);
    std::set<std::uint64_t> offsets = {0, 1, size - pattern.size()};
    // An overlap one byte shorter than the pattern is the least that keeps an occurrence across an
    // edge whole in one block.
    for (std::uint64_t edge : BlockEdges(size, pattern.size() - 1))
        for (std::uint64_t d = 0; d <= pattern.size() + 1; ++d) {
            // Starts from 11 bytes before the edge up to the edge itself: for 4096 that is 4085 to
            // 4096, so the pattern ends before, straddles or follows it. The first test keeps the
            // unsigned subtraction from wrapping.
            if (edge >= d && edge - d + pattern.size() <= size)
                offsets.insert(edge - d);
            // The same distances mirrored, for blocks read back from the end.
            if (size >= edge + d + pattern.size())
                offsets.insert(size - edge - d);
        }
    for (std::uint64_t at : offsets) {
        std::string bytes = filler;
        bytes.replace(at, pattern.size(), pattern);
        // Patches ten bytes in place instead of rewriting 3 MiB for each offset; the filler is put
        // back at the end of the pass, so one occurrence exists at a time.
        ASSERT_EQ(::pwrite(file.Fd(), pattern.data(), pattern.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(pattern.size()));
        // Starting at 3 misses a pattern planted at 0 or 1, and starting at its own offset must
        // still find it.
        for (std::uint64_t from : {std::uint64_t{0}, std::uint64_t{3}, at}) {
            BlockReader forward(file.Fd(), file.Size());
            EXPECT_EQ(FindInFile(forward, pattern.c_str(), from), Whole(bytes, pattern.c_str(), from, false))
                << at << " from " << from;
        }
        // Bounded: found only where it ends by the bound.
        for (std::uint64_t until : {at + pattern.size() - 1, at + pattern.size(), size}) {
            BlockReader bounded(file.Fd(), file.Size());
            const auto expected = until >= at + pattern.size() ? std::optional<std::uint64_t>(at) : std::nullopt;
            EXPECT_EQ(FindInFile(bounded, pattern.c_str(), 0, until), expected) << at << " until " << until;
        }
        // The bounds are the whole file, one that cuts off the pattern's last byte and one that
        // just takes it in.
        for (std::uint64_t before : {size, at + pattern.size() - 1, at + pattern.size()}) {
            BlockReader backward(file.Fd(), file.Size());
            EXPECT_EQ(FindInFileReverse(backward, pattern.c_str(), before), Whole(bytes, pattern.c_str(), before, true))
                << at << " before " << before;
        }
        ASSERT_EQ(::pwrite(file.Fd(), filler.data() + at, pattern.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(pattern.size()));
    }
    // Absent: both run to the end of the file and find nothing.
    BlockReader reader(file.Fd(), file.Size());
    EXPECT_EQ(FindInFile(reader, pattern.c_str(), 0), std::nullopt);
    EXPECT_EQ(FindInFileReverse(reader, pattern.c_str(), file.Size()), std::nullopt);
}

TEST(FileSearch, LineScansAndBlanksMatchTheWholeFile)
{
    TempDir dir;
    // Around the block edges without overlap: 4095 ends the first block, 4096 starts the second,
    // and 20479 is the last byte of 4096 + 16384.
    for (std::size_t at :
         {std::size_t{0}, std::size_t{4095}, std::size_t{4096}, std::size_t{20479}, std::size_t{1500000}}) {
        // The filler holds no line end or blank, so the three bytes set below are the only ones to
        // find.
        std::string bytes(2000000, 'q');
        bytes[at] = '\r';
        bytes[at + 3] = '\n';
        bytes[at + 7] = ' ';
        OpenFile file(dir, bytes);
        BlockReader reader(file.Fd(), file.Size());
        EXPECT_EQ(NextLineEndInFile(reader, 0), at) << at;
        EXPECT_EQ(NextLineEndInFile(reader, at + 1), at + 3) << at;
        EXPECT_EQ(NextLineEndInFile(reader, at + 4), std::nullopt) << at;
        EXPECT_EQ(LineStartInFile(reader, bytes.size()), at + 4) << at;
        // A lone carriage return ends a line as a line feed does.
        EXPECT_EQ(LineStartInFile(reader, at + 2), at + 1) << at;
        // The bound is exclusive: the line end at that very offset does not count, so the line
        // starts at 0.
        EXPECT_EQ(LineStartInFile(reader, at), 0u) << at;
        // The result is one past the space; the line ends before it are not taken as blanks.
        EXPECT_EQ(SkipPastBlankInFile(reader, 0), at + 8) << at;
        EXPECT_EQ(SkipPastBlankInFile(reader, at + 8), std::nullopt) << at;
    }
}

TEST(FileSearch, AFileThatShrinksEndsEarlierAndIsNeverASignal)
{
    TempDir dir;
    const std::string bytes = Planted(3 << 20, "beginimage", {100, (3 << 20) - 50});
    OpenFile file(dir, bytes);
    BlockReader reader(file.Fd(), file.Size());
    // Reads once at full size, so the cut happens under a reader already in use.
    ASSERT_EQ(reader.Range(0, 10).size(), 10u);
    ASSERT_EQ(::ftruncate(file.Fd(), 200000), 0);
    // The last occurrence went with the cut; the first is still there.
    EXPECT_EQ(FindInFileReverse(reader, "beginimage", file.Size()), 100u);
    EXPECT_TRUE(reader.Shortened());
    EXPECT_EQ(reader.End(), 200000u);
    // The range is clipped to the new end: 200000 - 199990 leaves 10 bytes.
    EXPECT_EQ(reader.Range(199990, 300000).size(), 10u);
    EXPECT_TRUE(reader.Range(250000, 260000).empty());
    // A shorter file is reported by Shortened(), not as a read error.
    EXPECT_EQ(reader.Error(), 0);
}

} // namespace
