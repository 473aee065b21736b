// SPDX-License-Identifier: MIT
#pragma once

#include "framework/UniqueFd.h"

#include <chrono>
#include <string>
#include <sys/types.h>

// Which file a path names: its device and inode (links followed). A save renames a new file
// into place, so the same path then names another file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// How long a reader waits for a file that another program holds for a moment (an analysis holds a
// page's file while it reads the header, a run while it copies it), before it gives up with
// EWOULDBLOCK. Five seconds unless set otherwise (tests set it short).
std::chrono::milliseconds TurnWait();
void SetTurnWait(std::chrono::milliseconds wait);

// flock(fd, operation | LOCK_NB), tried again while another holder keeps it, for at most wait;
// false with the errno value (EWOULDBLOCK when the wait ran out).
[[nodiscard]] bool LockWithin(int fd, int operation, std::chrono::milliseconds wait, int& error);

// The identity of the file at path; false when there is none.
bool IdentityOf(const std::string& path, FileIdentity& identity);

// An exclusive flock on the regular file at a path, held while the object lives, so that the
// programs that read, change and save one plan take turns. Saves replace the file by renaming
// a new one over it, so after each lock the locked file is checked to be still the one at the
// path, and the new one is opened and locked when it is not.
class FileLock {
public:
    static constexpr std::chrono::milliseconds kWait{10000};

    FileLock() = default;
    // Waits up to wait for the lock. A missing or unreadable file, or one that is not a regular
    // file, gives a lock that holds nothing (there is nothing another program could be saving);
    // throws CException naming the file when the wait runs out.
    explicit FileLock(const std::string& path, std::chrono::milliseconds wait = kWait);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return m_fd.IsOpen(); }
    const std::string& Path() const { return m_path; }
    void Release();

private:
    UniqueFd m_fd;
    std::string m_path;
};
