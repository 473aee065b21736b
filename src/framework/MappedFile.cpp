// SPDX-License-Identifier: MIT
#include "framework/MappedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a regular file under an exclusive lock and maps its whole length into memory. Open yields
// the descriptor and size, Create copies both into the mapping, and MapView then makes the bytes
// reachable. FileMapping borrows the descriptor and never closes it, so the ExclusiveFile must
// stay open until MapView has run. A call that fails returns false with an errno value in its
// object's m_error.
ExclusiveFile::~ExclusiveFile()
{
    Close();
}

bool ExclusiveFile::Open(const std::string& path, bool writable)
{
    Close();
    m_writable = writable;
    // Without O_NONBLOCK a read-only open of a FIFO would wait for a writer before the type check
    // below could refuse it.
    const int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat st {};
    int error = 0;
    // The descriptor is examined, not the path, so the checks concern the file really opened. The
    // lock comes last and does not wait for another holder.
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (writable && !(st.st_mode & S_IWUSR))
        error = EACCES;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        m_error = error;
        return false;
    }
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_error = 0;
    return true;
}

void ExclusiveFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

FileMapping::~FileMapping()
{
    UnmapView();
}

bool FileMapping::Create(const ExclusiveFile& file)
{
    if (!file.IsOpen()) {
        m_error = EBADF;
        return false;
    }
    if (file.Size() == 0) {
        m_error = EINVAL;
        return false;
    }
    if (file.Size() > SIZE_MAX) {
        m_error = EFBIG;
        return false;
    }
    m_fd = file.Fd();
    m_writable = file.IsWritable();
    m_size = static_cast<std::size_t>(file.Size());
    return true;
}

bool FileMapping::MapView()
{
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    const int protection = m_writable ? PROT_READ | PROT_WRITE : PROT_READ;
    const int sharing = m_writable ? MAP_SHARED : MAP_PRIVATE;
    void* p = ::mmap(nullptr, m_size, protection, sharing, m_fd, 0);
    if (p == MAP_FAILED) {
        m_error = errno;
        return false;
    }
    m_data = static_cast<unsigned char*>(p);
    return true;
}

void FileMapping::UnmapView()
{
    if (m_data != nullptr) {
        ::munmap(m_data, m_size);
        m_data = nullptr;
    }
}
