// SPDX-License-Identifier: MIT
#include "numbering/CopyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // The result of close, which reports a write the file system could not complete.
    int Close()
    {
        const int result = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

bool ReadWriteCopy(int in, int out, off_t from, int& error)
{
    static constexpr std::size_t kChunk = 1 << 20;
    static thread_local char buffer[kChunk];
    if (::lseek(in, from, SEEK_SET) < 0 || ::lseek(out, from, SEEK_SET) < 0) {
        error = errno;
        return false;
    }
    for (;;) {
        const ssize_t got = ::read(in, buffer, kChunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return false;
            }
            done += put;
        }
    }
}

bool CopyContents(int in, int out, off_t size, int& error)
{
    if (size > 0 && ::ioctl(out, FICLONE, in) == 0)
        return true;
    off_t copied = 0;
    while (copied < size) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(size - copied), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Not offered between these files: copy through user space from where it stopped.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL || errno == EPERM ||
                errno == ETXTBSY)
                return ReadWriteCopy(in, out, copied, error);
            error = errno;
            return false;
        }
        if (n == 0)
            break; // the source got shorter while being copied; keep what it has
        copied += n;
    }
    // A file that grew (or whose size the kernel reports as 0, as some pseudo files do) is
    // read to its end.
    return ReadWriteCopy(in, out, copied, error);
}

} // namespace

bool CopyFile(const std::string& source, const std::string& destination, int& error)
{
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.Get() < 0) {
        error = errno;
        return false;
    }
    struct stat from {};
    if (::fstat(in.Get(), &from) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(from.st_mode)) {
        error = S_ISDIR(from.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // A source that another Foliotag holds (analysing or stamping it) is not copied half-way.
    if (::flock(in.Get(), LOCK_SH | LOCK_NB) != 0) {
        error = errno;
        return false;
    }
    const mode_t bits = from.st_mode & 0777;

    // An existing destination is replaced in place unless it is read-only or is the source
    // itself; a missing one is created, writable until the copy is complete.
    Fd out;
    for (int attempt = 0; out.Get() < 0; ++attempt) {
        out.Reset(::open(destination.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (out.Get() >= 0) {
            struct stat to {};
            if (::fstat(out.Get(), &to) != 0) {
                error = errno;
                return false;
            }
            if (!S_ISREG(to.st_mode)) {
                error = EINVAL;
                return false;
            }
            if (!(to.st_mode & S_IWUSR)) {
                error = EACCES;
                return false;
            }
            if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
                error = EBUSY;
                return false;
            }
            // Another Foliotag stamping this file has it mapped: cutting it short under its
            // view would crash that process or mix the two files. Fail as a shared-out file.
            if (::flock(out.Get(), LOCK_EX | LOCK_NB) != 0) {
                error = errno;
                return false;
            }
            if (::ftruncate(out.Get(), 0) != 0) {
                error = errno;
                return false;
            }
            break;
        }
        if (errno != ENOENT || attempt > 8) {
            error = errno;
            return false;
        }
        out.Reset(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, bits | S_IWUSR));
        if (out.Get() < 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
        // Held until the copy is complete, so no stamp opens it half-copied.
        if (out.Get() >= 0 && ::flock(out.Get(), LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            return false;
        }
    }

    if (!CopyContents(in.Get(), out.Get(), from.st_size, error))
        return false;
    if (::fchmod(out.Get(), bits) != 0) {
        error = errno;
        return false;
    }
    if (out.Close() != 0) {
        error = errno;
        return false;
    }
    return true;
}
