// SPDX-License-Identifier: MIT
#include "framework/FileLock.h"

#include "framework/CException.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {
// Takes flocks without blocking in the kernel: a refused lock is tried again after a short sleep
// until a deadline passes. LockWithin and RetryWhileHeld also stop when the LockWaitBudget in
// force is spent, and charge their waiting to it through a Waiting object; FileLock polls by its
// own deadline alone. NoLocksHere sorts out the errors of file systems without locks and sets a
// flag that TakeNoLocksNote reads and clears. The settings and the budget are process-wide, the
// former atomic, the latter under budgetMutex.
std::atomic<long long> turnWaitMs{5000};
std::atomic<bool> locksNotGiven{false};

std::mutex budgetMutex;
// The innermost budget, or null when none is in force; the pointer and the counters of the budgets
// are touched only under budgetMutex.
LockWaitBudget* budgetInForce = nullptr;
} // namespace

bool NoLocksHere(int error)
{
    if (error != ENOLCK && error != EOPNOTSUPP && error != ENOSYS)
        return false;
    locksNotGiven = true;
    return true;
}

bool TakeNoLocksNote()
{
    // Reading and clearing are one step, so two threads asking together cannot both get true for
    // one note.
    return locksNotGiven.exchange(false);
}

std::string NoLocksNote()
{
    return "このファイルシステムはファイルのロックを提供していません（ロック管理が動いていないネットワークドライブ"
           "など）。ロックなしで読み書きしたため、ほかのプログラムが同じファイルを同時に変更しても分かりません。";
}

LockWaitBudget::LockWaitBudget(std::chrono::milliseconds total) : m_total(total)
{
    std::lock_guard lock(budgetMutex);
    // Budgets form a stack through m_before, so they must end in the reverse order of their
    // construction.
    m_before = budgetInForce;
    budgetInForce = this;
}

LockWaitBudget::~LockWaitBudget()
{
    std::lock_guard lock(budgetMutex);
    budgetInForce = m_before;
}

std::chrono::milliseconds LockWaitBudget::Left()
{
    std::lock_guard lock(budgetMutex);
    const LockWaitBudget* budget = budgetInForce;
    if (budget == nullptr)
        return std::chrono::milliseconds::max();
    // m_spent holds finished waiting only, so a stretch still open is added from m_since. With a
    // total of 10 s, 3 s spent and a wait begun 2 s ago, 5 s are left.
    auto spent = budget->m_spent;
    if (budget->m_waiters > 0)
        spent += std::chrono::steady_clock::now() - budget->m_since;
    const auto left = budget->m_total - std::chrono::duration_cast<std::chrono::milliseconds>(spent);
    return std::max(left, std::chrono::milliseconds::zero());
}

LockWaitBudget::Waiting::Waiting()
{
    std::lock_guard lock(budgetMutex);
    // The budget is remembered so that the destructor charges the one counted here, even if
    // another has come into force since; it must outlive this object.
    m_budget = budgetInForce;
    if (m_budget != nullptr && m_budget->m_waiters++ == 0)
        m_budget->m_since = std::chrono::steady_clock::now();
}

LockWaitBudget::Waiting::~Waiting()
{
    std::lock_guard lock(budgetMutex);
    // Only the last waiter to leave adds the stretch: waits from 0 to 3 s and from 2 to 5 s add 5
    // s, not 6.
    if (m_budget != nullptr && --m_budget->m_waiters == 0)
        m_budget->m_spent += std::chrono::steady_clock::now() - m_budget->m_since;
}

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
    std::optional<LockWaitBudget::Waiting> waiting;
    while (::flock(fd, operation | LOCK_NB) != 0) {
        const int failed = errno;
        if (failed == EINTR)
            continue;
        if (NoLocksHere(failed))
            return true;
        // The lock is tried before the deadline is looked at, so a wait of zero still makes one
        // attempt.
        if (failed != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline ||
            LockWaitBudget::Left() <= std::chrono::milliseconds::zero()) {
            error = failed;
            return false;
        }
        // Counted from the first refusal on, so a lock that is free at once costs the budget
        // nothing.
        if (!waiting)
            waiting.emplace();
        // Holders keep a file for milliseconds: short pauses first, then up to 50 ms.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return true;
}

void RetryWhileHeld(std::vector<std::size_t>& held, std::chrono::milliseconds wait,
                    const std::function<bool(std::size_t)>& stillHeld, std::stop_token stop)
{
    if (held.empty())
        return;
    // One object spans all rounds, so the tries themselves count as well as the pauses between
    // them.
    const LockWaitBudget::Waiting waiting;
    const auto deadline = std::chrono::steady_clock::now() + std::min(wait, LockWaitBudget::Left());
    auto pause = std::chrono::milliseconds(1);
    std::mutex mutex;
    std::condition_variable_any woken;
    while (!held.empty() && !stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || LockWaitBudget::Left() <= std::chrono::milliseconds::zero())
            return;
        {
            // A stop ends the pause at once.
            std::unique_lock lock(mutex);
            // The predicate is always false, so only the timeout or a stop ends this; the pause is
            // cut to the time left before the deadline.
            woken.wait_for(lock, stop, std::min<std::chrono::steady_clock::duration>(pause, deadline - now),
                           [] { return false; });
        }
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
        // Once a stop is asked for, the pieces not yet tried in this round are kept in held
        // without another try.
        std::erase_if(held, [&](std::size_t k) { return !stop.stop_requested() && !stillHeld(k); });
    }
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
    // Set once outside the loop, so locking again after a file was replaced does not lengthen the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd.IsOpen())
            return;
        struct stat locked {};
        if (::fstat(fd.Get(), &locked) != 0 || !S_ISREG(locked.st_mode))
            return;
        while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            // EINTR is treated like a held lock: it sleeps and tries again, still bound by the
            // deadline.
            if (errno != EWOULDBLOCK && errno != EINTR) {
                static_cast<void>(NoLocksHere(errno));
                return; // a file system without locks: nothing to take turns with
            }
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
    m_fd.Reset();
}
