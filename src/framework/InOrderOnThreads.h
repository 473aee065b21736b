// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Starts body on a thread of its own; false when the system cannot start one.
template <typename Body> bool StartThread(std::optional<std::jthread>& thread, Body body)
{
    try {
        thread.emplace(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// work(k) for every k below count, on up to threads threads at once; report(k, result) runs on
// the calling thread in the order of k, as soon as k and every k before it are done. A thread the
// system cannot start (process or memory limits) leaves fewer workers; with none, the calling
// thread does the work itself, between its reports. An exception of work(k) (out of memory)
// reaches the caller at k's place in that order, as it would one piece after the other; no
// further pieces are started then, and the workers finish theirs. With a window (0: none), no
// piece k starts before k < (pieces reported) + window, so that at most window results exist
// at once (the one being reported included): what each holds stays bounded. idle() runs on the
// calling thread whenever the next report would wait (its piece not done yet), before a piece's
// failure is rethrown, and after the last report: where reports gather work to do once for
// several (one sync for the files of several pieces), that is when to do it.
template <typename Result, typename Work, typename Report, typename Idle>
void InOrderOnThreads(std::size_t count, std::size_t threads, Work work, Report report, std::size_t window, Idle idle)
{
    std::vector<std::optional<Result>> results(count);
    std::vector<std::exception_ptr> failures(count);
    std::mutex mutex;
    std::condition_variable done;
    std::condition_variable moved; // a report ended, or no piece is to start any more
    std::size_t next = 0;
    std::size_t reported = 0;
    bool over = false;
    // The next piece to do, once the window lets it start; count when none is left.
    auto take = [&](std::unique_lock<std::mutex>& lock) {
        moved.wait(lock, [&] { return over || next >= count || window == 0 || next < reported + window; });
        return over || next >= count ? count : next++;
    };
    auto doOne = [&](std::size_t k) {
        std::optional<Result> result;
        std::exception_ptr failure;
        try {
            result.emplace(work(k));
        } catch (...) {
            failure = std::current_exception();
            result.emplace();
        }
        std::lock_guard lock(mutex);
        results[k] = std::move(result);
        failures[k] = failure;
        done.notify_all();
    };
    auto worker = [&] {
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock lock(mutex);
                if ((k = take(lock)) >= count)
                    return;
            }
            doOne(k);
        }
    };
    // However the reports end (a failure rethrown, or one thrown by report itself), the workers
    // waiting for the window are let go before they are joined.
    struct Release {
        std::mutex& mutex;
        std::condition_variable& moved;
        bool& over;
        ~Release()
        {
            std::lock_guard lock(mutex);
            over = true;
            moved.notify_all();
        }
    };
    std::vector<std::optional<std::jthread>> workers(std::min(threads, count));
    const Release release{mutex, moved, over};
    std::size_t started = 0;
    for (auto& thread : workers)
        if (StartThread(thread, worker))
            ++started;
    for (std::size_t k = 0; k < count; ++k) {
        std::optional<Result> result;
        std::exception_ptr failure;
        {
            std::unique_lock lock(mutex);
            if (!results[k].has_value()) {
                lock.unlock();
                idle();
                lock.lock();
            }
            if (started == 0 && !results[k].has_value()) {
                if (const std::size_t mine = take(lock); mine < count) {
                    lock.unlock();
                    doOne(mine);
                    lock.lock();
                }
            }
            done.wait(lock, [&] { return results[k].has_value(); });
            result = std::move(results[k]);
            results[k].reset();
            failure = failures[k];
            if (failure) {
                over = true;
                moved.notify_all();
            }
        }
        if (failure) {
            idle();
            std::rethrow_exception(failure);
        }
        report(k, *result);
        // Gone before the window moves on, so that no more than window results exist at once.
        result.reset();
        std::lock_guard lock(mutex);
        ++reported;
        moved.notify_all();
    }
    idle();
}

template <typename Result, typename Work, typename Report>
void InOrderOnThreads(std::size_t count, std::size_t threads, Work work, Report report, std::size_t window = 0)
{
    InOrderOnThreads<Result>(count, threads, std::move(work), std::move(report), window, [] {});
}
