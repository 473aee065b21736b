// SPDX-License-Identifier: MIT
// The copy Run makes of each page's file: byte for byte, permission bits taken over, an
// existing file replaced, and the source never harmed.
#include "numbering/PageCopy.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the nine read, write and execute bits and drops the file type, so results compare directly
// with values such as 0644. If stat fails, the expectation is recorded and the zeroed struct gives
// 0.
mode_t Bits(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// Bytes depend only on their index, so a test can build the expected contents again instead of
// keeping them. Index 1 gives 7919 >> 3 = 989, which narrows to 0xDD; index 2 gives 1979, which
// narrows to 0xBB.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    return bytes;
}

TEST(RunCopyFile, CopiesEveryByteAndTakesOverThePermissionBits)
{
    TempDir dir;
    // The sizes cover an empty file, a single byte, one byte past 4096 and 3145733 bytes. The 0444
    // case needs the copy to be filled although its final bits allow no writing. The first pair
    // names its type so that the list's element type can be deduced.
    for (const auto& [size, bits] :
         {std::pair<std::size_t, mode_t>{0, 0644}, {1, 0600}, {4097, 0640}, {3 * 1024 * 1024 + 5, 0755}, {10, 0444}}) {
        const std::string source = dir.File("source" + std::to_string(size));
        const std::string copy = dir.File("copy" + std::to_string(size));
        WriteFile(source, Pattern(size));
        // Set after the contents are written: the umask cannot alter the bits this way, and a 0444
        // file could not be written afterwards by an ordinary user.
        ASSERT_EQ(::chmod(source.c_str(), bits), 0);
        int error = 0;
        ASSERT_TRUE(CopyFile(source, copy, error)) << size << " error " << error;
        EXPECT_EQ(ReadFile(copy), Pattern(size)) << size;
        EXPECT_EQ(Bits(copy), bits) << size;
        EXPECT_EQ(ReadFile(source), Pattern(size)) << size;
    }
}

TEST(RunCopyFile, ReplacesAnExistingFileShorterOrLonger)
{
    TempDir dir;
    const std::string source = dir.File("source");
    const std::string copy = dir.File("copy");
    WriteFile(source, "new contents");
    // "new contents" is 12 bytes. The one-byte file has to grow, and the long one has to lose its
    // tail, which fails if the old bytes are overwritten in place without cutting the file.
    for (const char* old : {"x", "a much longer older file that must not leave a tail behind"}) {
        WriteFile(copy, old);
        int error = 0;
        ASSERT_TRUE(CopyFile(source, copy, error)) << error;
        EXPECT_EQ(ReadFile(copy), "new contents");
    }
}

TEST(RunCopyFile, RefusesWithTheReasonAndLeavesBothFilesAlone)
{
    TempDir dir;
    const std::string source = dir.File("source");
    WriteFile(source, "source bytes");
    const std::string readOnly = dir.File("read-only");
    WriteFile(readOnly, "kept");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const std::string link = dir.File("link");
    ASSERT_EQ(::symlink(source.c_str(), link.c_str()), 0);
    const std::string fifo = dir.File("fifo");
    // Nothing in this test opens the other end of the pipe, so an open that waits for a partner
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    struct Case {
        const char* what;
        std::string from, to;
        int error;
    };
    // The expected codes tell the refusals apart. Source and destination are compared as files and
    // not as path texts, since the link has another name and still gives EBUSY. A pipe without a
    // reader gives ENXIO when opened for writing without waiting. Root passes the kernel's
    // permission check, so EACCES for root has to come from looking at the mode bits.
    for (const Case& c : {
             Case{"a read-only destination (also for root)", source, readOnly, EACCES},
             Case{"the source itself", source, source, EBUSY},
             Case{"the source through a link", source, link, EBUSY},
             Case{"a missing source", dir.File("missing"), dir.File("to1"), ENOENT},
             Case{"a folder as the source", dir.Path(), dir.File("to2"), EISDIR},
             Case{"a pipe as the source", fifo, dir.File("to3"), EINVAL},
             Case{"a pipe as the destination", source, fifo, ENXIO},
             Case{"a missing folder", source, dir.File("no/such/folder"), ENOENT},
             Case{"a folder as the destination", source, dir.Path(), EISDIR},
         }) {
        // Starts at 0 in each round, so a code left by the previous case cannot satisfy the check.
        int error = 0;
        EXPECT_FALSE(CopyFile(c.from, c.to, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    EXPECT_EQ(ReadFile(source), "source bytes");
    EXPECT_EQ(ReadFile(readOnly), "kept");
    EXPECT_EQ(Bits(readOnly), 0444u);
    // A missing source must be noticed before the destination is created, or at least leave no
    // empty file behind.
    EXPECT_FALSE(::access(dir.File("to1").c_str(), F_OK) == 0);
}

TEST(RunCopyFile, NeverOpensTheSourceForWriting)
{
    // The change time moves whenever a file is opened for writing and truncated or changed;
    // a source that is only read keeps it.
    TempDir dir;
    const std::string source = dir.File("source");
    WriteFile(source, Pattern(100000));
    // Taken after the source is written, so the only thing between the two stat calls is the copy.
    struct stat before {};
    ASSERT_EQ(::stat(source.c_str(), &before), 0);
    int error = 0;
    ASSERT_TRUE(CopyFile(source, dir.File("copy"), error));
    struct stat after {};
    ASSERT_EQ(::stat(source.c_str(), &after), 0);
    // Seconds and nanoseconds are both compared, because a change within the same second moves
    // only the nanoseconds.
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(RunCopyFile, TheReadAndWriteWayCopiesTheWholeFileAndNoMore)
{
    TempDir dir;
    const std::string source = dir.File("source");
    const std::size_t size = 3 * 1024 * 1024 + 5;
    WriteFile(source, Pattern(size));
    // One descriptor serves all three cases and is not rewound here. CopyBytes therefore has to
    // read from the start of the file wherever an earlier call left the position; otherwise the
    // second case would find the end of the file and copy nothing.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    struct Case {
        // The most bytes to copy. The end of the file stops the copy earlier: a limit of 3149829
        // on a file of 3145733 bytes copies 3145733 and still counts as success.
        std::uint64_t limit;
        std::size_t expected;
    };
    for (const Case& c : {Case{size, size}, Case{1000, 1000}, Case{size + 4096, size}}) {
        const std::string copy = dir.File("copy" + std::to_string(c.limit));
        const int out = ::open(copy.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0);
        std::uint64_t copied = 0;
        int error = 0;
        EXPECT_TRUE(CopyBytes(in, out, c.limit, CopyWay::ReadWrite, copied, error)) << error;
        EXPECT_EQ(copied, c.expected);
        ::close(out);
        EXPECT_TRUE(ReadFile(copy) == Pattern(size).substr(0, c.expected)) << c.limit;
    }
    ::close(in);

    // From another file system, where the kernel cannot copy between the two, the copy falls
    // back to reading and writing.
    const std::string shared = "/dev/shm/foliotag-copy-" + std::to_string(::getpid());
    WriteFile(shared, Pattern(size));
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(shared.c_str(), &a), 0);
    ASSERT_EQ(::stat(dir.Path().c_str(), &b), 0);
    // Guards the premise of this part. If both folders were on one device, the copy could succeed
    // without ever needing the fallback.
    EXPECT_NE(a.st_dev, b.st_dev);
    int error = 0;
    EXPECT_TRUE(CopyFile(shared, dir.File("from-shm"), error)) << error;
    ::unlink(shared.c_str());
    EXPECT_TRUE(ReadFile(dir.File("from-shm")) == Pattern(size));
}

TEST(RunCopyFile, APseudoFileWhoseSizeReadsZeroGivesAnEmptyCopy)
{
    // /proc/self/pagemap reads on for terabytes; its size says 0, and no more is copied.
    TempDir dir;
    // Numbers the copies, so the second source does not replace the copy of the first.
    int n = 0;
    for (const char* source : {"/proc/self/pagemap", "/proc/self/status"}) {
        int error = 0;
        const std::string copy = dir.File("copy" + std::to_string(++n));
        ASSERT_TRUE(CopyFile(source, copy, error)) << source << " " << error;
        // /proc/self/status does hold text when read, yet its copy is empty as well: the size
        // reported at the start sets the limit.
        EXPECT_EQ(ReadFile(copy), "") << source;
    }
}

TEST(RunCopyFile, AStaleHiddenCopyIsRemovedByTheNextRunAndALiveOneKept)
{
    TempDir dir;
    // Both hidden names end in twelve letters and digits after the stem. The user's files below
    // have the tail "001.eps" or none at all, and that shape is what keeps them.
    WriteFile(dir.File(".foliotag-run-Stale0123456"), "left by a killed run");
    WriteFile(dir.File(".foliotag-run-Live01234567"), "another run is writing this");
    // The lock is what marks a hidden copy as in use. It belongs to this open file and goes away
    // when it is closed, so the descriptor has to stay open until after the clean-up. Locks of
    // this kind also conflict between two opens in one process, which lets the test play the other
    // run.
    const int live = ::open(dir.File(".foliotag-run-Live01234567").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    // Outputs of a run whose prefix happens to start like a hidden copy are the user's files.
    WriteFile(dir.File(".foliotag-run-001.eps"), "numbered page");
    WriteFile(dir.File(".foliotag-run-"), "no tail");
    RemoveStalePrivateFiles(dir.Path(), kRunTemporaryStem);
    EXPECT_FALSE(::access(dir.File(".foliotag-run-Stale0123456").c_str(), F_OK) == 0);
    EXPECT_EQ(ReadFile(dir.File(".foliotag-run-Live01234567")), "another run is writing this");
    EXPECT_EQ(ReadFile(dir.File(".foliotag-run-001.eps")), "numbered page");
    EXPECT_EQ(ReadFile(dir.File(".foliotag-run-")), "no tail");
    ::close(live);
}

} // namespace
