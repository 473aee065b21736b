// SPDX-License-Identifier: MIT
#include "framework/FileLock.h"

#include "framework/CException.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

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
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat locked {};
        if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
            ::close(fd);
            return;
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                ::close(fd); // a file system without locks: nothing to take turns with
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                throw CException::System(path, "another program is changing this file and keeps it locked; "
                                               "nothing was changed, try again when it is done")
                    .WithText("ほかのプログラムがこのファイルを変更中で、ロックしています。何も変更していません。"
                              "終わってからもう一度試してください。\n ファイル＝" +
                              path);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && now.st_dev == locked.st_dev && now.st_ino == locked.st_ino) {
            m_fd = fd;
            return;
        }
        // The holder saved: the file locked is no longer the one at the path.
        ::close(fd);
    }
}

FileLock::~FileLock()
{
    Release();
}

FileLock::FileLock(FileLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void FileLock::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
