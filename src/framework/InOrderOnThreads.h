// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <atomic>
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
// further pieces are started then, and the workers finish theirs.
template <typename Result, typename Work, typename Report>
void InOrderOnThreads(std::size_t count, std::size_t threads, Work work, Report report)
{
    std::vector<std::optional<Result>> results(count);
    std::vector<std::exception_ptr> failures(count);
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<std::size_t> next{0};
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
        for (std::size_t k; (k = next.fetch_add(1)) < count;)
            doOne(k);
    };
    std::vector<std::optional<std::jthread>> workers(std::min(threads, count));
    std::size_t started = 0;
    for (auto& thread : workers)
        if (StartThread(thread, worker))
            ++started;
    for (std::size_t k = 0; k < count; ++k) {
        Result result;
        {
            std::unique_lock lock(mutex);
            if (started == 0 && !results[k].has_value()) {
                lock.unlock();
                if (const std::size_t mine = next.fetch_add(1); mine < count)
                    doOne(mine);
                lock.lock();
            }
            done.wait(lock, [&] { return results[k].has_value(); });
            result = std::move(*results[k]);
        }
        if (failures[k]) {
            next = count;
            std::rethrow_exception(failures[k]);
        }
        report(k, result);
    }
}
