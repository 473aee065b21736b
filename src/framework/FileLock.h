// SPDX-License-Identifier: MIT
#pragma once

#include "framework/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <sys/types.h>
#include <vector>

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

// Whether a flock error says the file system gives no locks at all: ENOLCK (an NFS mount whose
// lock manager is not running), EOPNOTSUPP or ENOSYS. A file there is used without its lock, as
// no other program can hold one either; the first such error is kept for TakeNoLocksNote.
bool NoLocksHere(int error);
// Whether a lock was not given for want of locks since the last call: a command says so once.
bool TakeNoLocksNote();
// What the desktop program says then, once for the command.
std::string NoLocksNote();

// flock(fd, operation | LOCK_NB), tried again while another holder keeps it, for at most wait
// and no longer than the lock-wait budget in force has left; false with the errno value
// (EWOULDBLOCK when the wait ran out). true without a lock where the file system gives none
// (NoLocksHere).
[[nodiscard]] bool LockWithin(int fd, int operation, std::chrono::milliseconds wait, int& error);

// The time that all of a command's waits for locks may take together, in force while the
// object lives (the one before it again afterwards): waits that overlap count once, and once it
// is spent every wait for a held file gives up at once. Without one, each wait is its own.
class LockWaitBudget {
public:
    explicit LockWaitBudget(std::chrono::milliseconds total);
    ~LockWaitBudget();
    LockWaitBudget(const LockWaitBudget&) = delete;
    LockWaitBudget& operator=(const LockWaitBudget&) = delete;

    // What is left of the budget in force; the longest duration when none is.
    static std::chrono::milliseconds Left();

    // Counts the time of one wait against the budget in force while the object lives.
    class Waiting {
    public:
        Waiting();
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        LockWaitBudget* m_budget;
    };

private:
    std::chrono::milliseconds m_total;
    std::chrono::steady_clock::duration m_spent{};
    std::chrono::steady_clock::time_point m_since;
    int m_waiters = 0;
    LockWaitBudget* m_before;
};

// Tries the pieces in held again, round after round with short pauses between, while their files
// are held by another program: stillHeld(k) tries piece k once more without waiting and says
// whether its file is still held. It ends when none is left, when wait has passed, when the
// budget in force is spent or when stop is asked for; the pieces still held stay in held. The
// whole time counts against the budget as one wait.
void RetryWhileHeld(std::vector<std::size_t>& held, std::chrono::milliseconds wait,
                    const std::function<bool(std::size_t)>& stillHeld, std::stop_token stop = {});

// The budget a run's waits take by default (foliotag run --lock-wait).
inline constexpr std::chrono::seconds kDefaultLockWaitBudget{10};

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
