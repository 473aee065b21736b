// SPDX-License-Identifier: MIT
#include "framework/PrivateFile.h"

#include "framework/FolderEntries.h"

#include "framework/FileLock.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t kTailLength = 12;

std::string RandomTail()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string tail(kTailLength, 'x');
    for (char& c : tail)
        c = kLetters[generator() % (sizeof kLetters - 1)];
    return tail;
}

// Only a name this module could have made: the stem and a tail of exactly its letters. A user's
// own file that merely starts with the stem (an output prefix ".foliotag-run-", say) is not one.
bool IsHiddenName(const char* name, const char* stem)
{
    const std::size_t length = std::strlen(stem);
    if (std::strncmp(name, stem, length) != 0 || std::strlen(name) != length + kTailLength)
        return false;
    for (const char* c = name + length; *c != '\0'; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

bool SameFile(int fd, const std::string& path)
{
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::string FolderOfPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int SetFileBits(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) == 0 || errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP)
        return 0;
    return errno;
}

int SyncFolder(const std::string& folder)
{
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen())
        return errno;
    if (::fsync(fd.Get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

PrivateFile::~PrivateFile()
{
    int ignored = 0;
    static_cast<void>(Close(ignored)); // a file given up: how its close went changes nothing
}

bool PrivateFile::Create(const std::string& folder, const char* stem, mode_t mode, int& error, bool unnamed)
{
    int ignored = 0;
    static_cast<void>(Close(ignored)); // a file given up: how its close went changes nothing
    m_folder = folder;
    m_stem = stem;
    if (unnamed) {
        m_fd.Reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (m_fd.IsOpen()) {
            // Unlocked, it would be another instance's to remove once it has a name; where the
            // file system gives no locks, no clean-up can test it either, and it goes unlocked.
            if (::flock(m_fd.Get(), LOCK_EX | LOCK_NB) != 0 && !NoLocksHere(errno)) {
                error = errno;
                m_fd.Reset();
                return false;
            }
            return true;
        }
        // Only a file system without unnamed files gets a hidden name; a missing or unwritable
        // folder fails here as it would there.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = errno;
            return false;
        }
    }
    return NameIt(error) || (static_cast<void>(Close(ignored)), false);
}

// Gives the file a hidden name: a new one for a file that has none yet, a link for an unnamed
// one. Held locked from before anyone can find it by that name.
bool PrivateFile::NameIt(int& error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = m_folder + "/" + m_stem + RandomTail();
        if (!m_fd.IsOpen()) {
            UniqueFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!fd.IsOpen()) {
                if (errno == EEXIST)
                    continue;
                error = errno;
                return false;
            }
            // A clean-up in another process may take the name between its creation and the
            // lock: then it is, or is about to be, not this file any more; another is tried.
            if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && !NoLocksHere(errno)) {
                if (errno == EWOULDBLOCK)
                    continue;
                error = errno;
                if (SameFile(fd.Get(), name))
                    ::unlink(name.c_str());
                return false;
            }
            if (!SameFile(fd.Get(), name))
                continue;
            m_fd = std::move(fd);
            m_hidden = name;
            return true;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.Get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(m_fd.Get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
            m_hidden = name;
            return true;
        }
        if (errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    error = EEXIST;
    return false;
}

bool PrivateFile::Sync(int& error)
{
    if (!m_fd.IsOpen()) {
        error = EBADF;
        return false;
    }
    if (::fsync(m_fd.Get()) != 0) {
        error = errno;
        return false;
    }
    m_synced = true;
    return true;
}

bool PrivateFile::Publish(const std::string& path, int& error, bool syncFolder)
{
    // Renamed before its data is on disk, the name could hold an empty or partial file after
    // a power cut, in place of the good one it replaced.
    if (!m_synced && !Sync(error))
        return false;
    if (m_hidden.empty() && !NameIt(error))
        return false;
    // The folder is opened before the rename: at a descriptor limit the old file then stays,
    // instead of a new one taking its name unreported.
    UniqueFd folder;
    if (syncFolder) {
        folder.Reset(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.IsOpen()) {
            error = errno;
            return false;
        }
    }
    // rename replaces whatever the name is, a symbolic link or one of several hard links, and
    // never writes into the file it named.
    if (::rename(m_hidden.c_str(), path.c_str()) != 0) {
        error = errno;
        return false;
    }
    m_hidden.clear();
    if (!syncFolder)
        return true;
    // Whoever reports the file written can count on it.
    if (::fsync(folder.Get()) != 0 && errno != EINVAL) {
        error = errno;
        return false;
    }
    return true;
}

bool PrivateFile::Close(int& error)
{
    bool ok = true;
    if (!m_hidden.empty()) {
        ::unlink(m_hidden.c_str());
        m_hidden.clear();
    }
    if (const int failed = m_fd.Close(); failed != 0) {
        error = failed;
        ok = false;
    }
    return ok;
}

void RemoveStalePrivateFiles(const std::string& folder, const char* stem)
{
    // The reader closes the folder however the loop ends (a name that finds no memory).
    FolderEntries entries(folder);
    while (const char* entryName = entries.Next()) {
        if (!IsHiddenName(entryName, stem))
            continue;
        const std::string name = folder + "/" + entryName;
        const UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!fd.IsOpen())
            continue;
        struct stat st {};
        // A file its maker still holds is in use; a free one was left behind. One whose lock
        // cannot be tested (a file system without locks) may be in use, and stays.
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            static_cast<void>(NoLocksHere(errno));
            continue;
        }
        if (SameFile(fd.Get(), name))
            ::unlink(name.c_str());
    }
}
