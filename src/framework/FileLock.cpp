// SPDX-License-Identifier: MIT
#include "framework/FileLock.h"

#include "framework/CException.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {
// Takes turns on files with flock by polling against a steady-clock deadline instead of blocking
// in the call. LockWithin works on a descriptor its caller opened and reports failure as an errno
// value, while the FileLock constructor opens the path itself and throws when the wait runs out.
// The default wait is atomic, so threads may read and set it at the same time.
std::atomic<long long> turnWaitMs{5000};
} // namespace

std::chrono::milliseconds TurnWait()
{
    return std::chrono::milliseconds(turnWaitMs.load());
}

void SetTurnWait(std::chrono::milliseconds wait)
{
    turnWaitMs = wait.count();
}

bool LockWithin(int fd, int operation, std::chrono::milliseconds wait, int& error)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // With a wait of zero the deadline has already passed here, so a held file fails after one
        // try.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            error = errno;
            return false;
        }
        // Holders keep a file for milliseconds: short pauses first, then up to 50 ms.
        std::this_thread::sleep_for(pause);
        // Pauses run 1, 2, 4, 8, 16, 32 and then 50 ms.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return true;
}

bool IdentityOf(const std::string& path, FileIdentity& identity)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    identity = {st.st_dev, st.st_ino};
    return true;
}

FileLock::FileLock(const std::string& path, std::chrono::milliseconds wait) : m_path(path)
{
    // One deadline for all rounds, so opening a replaced file again does not restart the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd.IsOpen())
            return;
        struct stat locked {};
        if (::fstat(fd.Get(), &locked) != 0 || !S_ISREG(locked.st_mode))
            return;
        while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return; // a file system without locks: nothing to take turns with
            if (std::chrono::steady_clock::now() >= deadline) {
                throw CException::System(path, "another program is changing this file and keeps it locked; "
                                               "nothing was changed, try again when it is done")
                    .WithText("ほかのプログラムがこのファイルを変更中で、ロックしています。何も変更していません。"
                              "終わってからもう一度試してください。\n ファイル＝" +
                              path);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        struct stat now {};
        // The open descriptor keeps the locked inode from being reused, so equal device and inode
        // numbers prove that the path still names the locked file.
        if (::stat(path.c_str(), &now) == 0 && now.st_dev == locked.st_dev && now.st_ino == locked.st_ino) {
            m_fd = std::move(fd);
            return;
        }
        // The holder saved: the file locked is no longer the one at the path; it is let go and
        // the one there now is locked instead.
    }
}

FileLock::~FileLock() = default;
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock& FileLock::operator=(FileLock&& other) noexcept = default;

void FileLock::Release()
{
    // m_path stays, so Path() still names the file after the lock is gone.
    m_fd.Reset();
}
