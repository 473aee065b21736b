// SPDX-License-Identifier: MIT
#include "framework/ExclusiveFile.h"

#include "framework/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Opens a regular file and takes a non-blocking flock on it, giving up any file held before. fstat
// on the open descriptor, not the path, decides what is refused, and the lock is tried only when
// those checks pass.
bool ExclusiveFile::Open(const std::string& path, bool writable, std::chrono::milliseconds wait, Sharing sharing)
{
    Close();
    m_writable = writable;
    const int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd.IsOpen()) {
        m_error = errno;
        return false;
    }
    struct stat st {};
    int error = 0;
    if (::fstat(fd.Get(), &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (writable && !(st.st_mode & S_IWUSR))
        error = EACCES;
    else
        static_cast<void>(LockWithin(fd.Get(), sharing == Sharing::Readers ? LOCK_SH : LOCK_EX, wait, error));
    if (error != 0) {
        m_error = error;
        return false;
    }
    // The members take the descriptor only here, so a failed Open leaves the object closed with
    // the reason in m_error.
    m_fd = std::move(fd);
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_error = 0;
    return true;
}

void ExclusiveFile::Close()
{
    m_fd.Reset();
}
