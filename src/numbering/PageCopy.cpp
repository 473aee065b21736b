// SPDX-License-Identifier: MIT
#include "numbering/PageCopy.h"

#include "eps/ScanPrimitives.h"

#include "framework/FileLock.h"
#include "framework/PerThread.h"
#include "framework/PrivateFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

// How much of a copy is written before its writeback is started.
constexpr std::uint64_t kWritebackStep = std::uint64_t{2} << 20;

struct ChunkBuffer {
    std::unique_ptr<char[]> bytes;
};

struct SearchBuffer {
    std::vector<char> bytes;
};

bool ReadWriteCopy(int in, int out, std::uint64_t from, std::uint64_t size, std::uint64_t& copied, int& error)
{
    static constexpr std::size_t kChunk = 1 << 20;
    // Made on first use: a thread that never copies this way never pays for it.
    std::unique_ptr<char[]>& buffer = PerThread<ChunkBuffer>().bytes;
    if (!buffer)
        buffer.reset(new char[kChunk]);
    copied = from;
    while (copied < size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - copied));
        const ssize_t got = ::pread(in, buffer.get(), want, static_cast<off_t>(copied));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (got == 0)
            return true; // the source got shorter while being copied; keep what it has
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(out, buffer.get() + done, static_cast<std::size_t>(got - done),
                                         static_cast<off_t>(copied + static_cast<std::uint64_t>(done)));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return false;
            }
            done += put;
        }
        copied += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool FileSize(int fd, std::uint64_t& size)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

enum class Clone { Made, NotOffered, Failed };

// A reflink of in, where the file system shares extents between the two files.
Clone CloneOf(int in, int out, std::uint64_t size, std::uint64_t& copied, int& error)
{
    if (size == 0 || ::ioctl(out, FICLONE, in) != 0)
        return Clone::NotOffered;
    // The clone is of the file as it is now: a file that grew since it was opened is cut
    // back to the size it had then.
    std::uint64_t cloned = 0;
    if (!FileSize(out, cloned)) {
        error = errno;
        return Clone::Failed;
    }
    if (cloned > size && ::ftruncate(out, static_cast<off_t>(size)) != 0) {
        error = errno;
        return Clone::Failed;
    }
    copied = std::min(cloned, size);
    return Clone::Made;
}

bool WriteAllAt(int out, const char* data, std::size_t length, std::uint64_t at, int& error)
{
    for (std::size_t done = 0; done < length;) {
        const ssize_t put = ::pwrite(out, data + done, length - done, static_cast<off_t>(at + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            error = put < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

bool CopiesOnTheServer(long fileSystemType)
{
    switch (static_cast<unsigned long>(fileSystemType) & 0xFFFFFFFFul) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CEPH_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

bool CopyAndSearch(int in, int out, std::uint64_t size, std::string_view keyword, std::uint64_t& copied,
                   std::optional<std::uint64_t>& last, int& error, std::size_t block)
{
    copied = 0;
    last.reset();
    const std::size_t keep = keyword.empty() ? 0 : keyword.size() - 1;
    // The backward search takes a terminated pattern; a keyword holds no NUL.
    const std::string pattern(keyword);
    // Kept for the thread's next page: a fresh buffer faults in every page of it again.
    std::vector<char>& buffer = PerThread<SearchBuffer>().bytes;
    buffer.resize(keep + block);
    // The window searched is the kept tail of the block before (carried bytes) and the new block.
    std::size_t carried = 0;
    std::uint64_t writtenBack = 0;
    while (copied < size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block, size - copied));
        const ssize_t got = ::pread(in, buffer.data() + carried, want, static_cast<off_t>(copied));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (got == 0)
            return true; // the source got shorter while being copied; keep what it has
        const std::size_t n = static_cast<std::size_t>(got);
        if (!WriteAllAt(out, buffer.data() + carried, n, copied, error))
            return false;
        const std::size_t window = carried + n;
        const std::uint64_t windowStart = copied - carried;
        // Only the window's last occurrence counts: any before it is overtaken. No occurrence
        // lies wholly in the carried bytes, which are one byte shorter than the keyword.
        if (!pattern.empty() && window >= pattern.size()) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
            if (const unsigned char* at = FindBytesReverse(bytes, pattern.c_str(), static_cast<std::ptrdiff_t>(window)))
                last = windowStart + static_cast<std::uint64_t>(at - bytes);
        }
        copied += n;
        // The disk begins on what is written while the rest is copied, instead of after the
        // copy when its sync asks for all of it at once.
        if (copied - writtenBack >= kWritebackStep) {
            static_cast<void>(::sync_file_range(out, static_cast<off_t>(writtenBack),
                                                static_cast<off_t>(copied - writtenBack), SYNC_FILE_RANGE_WRITE));
            writtenBack = copied;
        }
        carried = std::min(keep, window);
        std::memmove(buffer.data(), buffer.data() + window - carried, carried);
    }
    return true;
}

bool CopyBytes(int in, int out, std::uint64_t size, CopyWay way, std::uint64_t& copied, int& error)
{
    copied = 0;
    if (way == CopyWay::ReadWrite)
        return ReadWriteCopy(in, out, 0, size, copied, error);
    switch (CloneOf(in, out, size, copied, error)) {
    case Clone::Made:
        return true;
    case Clone::Failed:
        return false;
    case Clone::NotOffered:
        break;
    }
    while (copied < size) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(size - copied), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Not offered between these files: copy through user space from where it stopped.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL || errno == EPERM ||
                errno == ETXTBSY)
                return ReadWriteCopy(in, out, copied, size, copied, error);
            error = errno;
            return false;
        }
        if (n == 0)
            break; // the source got shorter while being copied; keep what it has
        copied += static_cast<std::uint64_t>(n);
    }
    return true;
}

PageCopy::~PageCopy() = default;

bool PageCopy::Make(const std::string& source, const std::string& destination, int& error, std::string_view keyword,
                    std::chrono::milliseconds lockWait)
{
    m_destination = destination;
    m_keyword.reset();
    m_source.Reset(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!m_source.IsOpen()) {
        error = errno;
        return false;
    }
    struct stat from {};
    if (::fstat(m_source.Get(), &from) != 0) {
        error = errno;
        return false;
    }
    // Only regular files: a pipe, a device or a folder has no size to copy.
    if (!S_ISREG(from.st_mode)) {
        error = S_ISDIR(from.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // A source that another Foliotag holds (analysing it) is waited for a moment, never
    // copied half-way.
    if (!LockWithin(m_source.Get(), LOCK_SH, lockWait, error))
        return false;
    m_bits = from.st_mode & 0777;

    struct stat to {};
    if (::lstat(destination.c_str(), &to) == 0) {
        struct stat target {};
        if (S_ISDIR(to.st_mode)) {
            error = EISDIR;
            return false;
        }
        if (S_ISFIFO(to.st_mode) || S_ISSOCK(to.st_mode)) {
            error = ENXIO;
            return false;
        }
        if (!S_ISREG(to.st_mode) && !S_ISLNK(to.st_mode)) {
            error = EINVAL;
            return false;
        }
        // A read-only output is left alone, unless it has the bits this copy is published with:
        // then it is what a run made of a read-only source, which a later run replaces.
        if (S_ISREG(to.st_mode) && !(to.st_mode & S_IWUSR) && (to.st_mode & 0777) != m_bits) {
            error = EACCES;
            return false;
        }
        // Replacing the source's own name would lose the page; a link to it is refused too.
        if (::stat(destination.c_str(), &target) == 0 && target.st_dev == from.st_dev && target.st_ino == from.st_ino) {
            error = EBUSY;
            return false;
        }
        // An output another Foliotag is working on is left to it.
        if (S_ISREG(to.st_mode)) {
            m_destinationLock.Reset(
                ::open(destination.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
            if (m_destinationLock.IsOpen() && !LockWithin(m_destinationLock.Get(), LOCK_EX, lockWait, error))
                return false;
        }
    } else if (errno != ENOENT) {
        error = errno;
        return false;
    }

    if (!m_file.Create(FolderOfPath(destination), kRunTemporaryStem, 0600, error))
        return false;
    const auto size = static_cast<std::uint64_t>(from.st_size);
    if (keyword.empty())
        return CopyBytes(m_source.Get(), CopyFd(), size, CopyWay::Kernel, m_size, error);
    // A clone costs no read at all, and a server's own copy saves the bytes' trip both ways:
    // the stamp's search then reads the page once.
    switch (CloneOf(m_source.Get(), CopyFd(), size, m_size, error)) {
    case Clone::Made:
        return true;
    case Clone::Failed:
        return false;
    case Clone::NotOffered:
        break;
    }
    struct statfs where {};
    if (::fstatfs(CopyFd(), &where) == 0 && CopiesOnTheServer(static_cast<long>(where.f_type)))
        return CopyBytes(m_source.Get(), CopyFd(), size, CopyWay::Kernel, m_size, error);
    std::optional<std::uint64_t> last;
    if (!CopyAndSearch(m_source.Get(), CopyFd(), size, keyword, m_size, last, error))
        return false;
    m_keyword = last;
    return true;
}

void PageCopy::StartWriteback() const
{
    static_cast<void>(::sync_file_range(CopyFd(), 0, 0, SYNC_FILE_RANGE_WRITE));
}

bool PageCopy::Settle(int& error)
{
    if (const int failed = SetFileBits(CopyFd(), m_bits); failed != 0) {
        error = failed;
        return false;
    }
    if (!m_file.Sync(error))
        return false;
    m_settled = true;
    return true;
}

bool PageCopy::Publish(int& error, bool syncFolder)
{
    if (!m_settled && !Settle(error))
        return false;
    if (!m_file.Publish(m_destination, error, syncFolder))
        return false;
    // The copy is on disk and nothing of the run reads it again: its pages, clean now, go back
    // at once, so that the next copy reuses them instead of taking fresh memory (which, on a
    // machine short of it or in a virtual machine that hands free memory back, costs more than
    // the copy itself).
    static_cast<void>(::posix_fadvise(CopyFd(), 0, 0, POSIX_FADV_DONTNEED));
    // The copy reached the disk with the sync before the rename and is in place: a close that
    // reports a failure now (a network file system's late error) changes neither.
    static_cast<void>(m_file.Close(error));
    return true;
}

bool CopyFile(const std::string& source, const std::string& destination, int& error)
{
    PageCopy copy;
    return copy.Make(source, destination, error) && copy.Publish(error);
}
