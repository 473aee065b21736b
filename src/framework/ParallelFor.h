// SPDX-License-Identifier: MIT
#pragma once

#include "framework/InOrderOnThreads.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// work(k) for every k below count, on the calling thread and up to threads - 1 more, for pieces
// too small to report one by one: nothing is shared between pieces but the counter that hands
// them out. A thread the system cannot start leaves fewer helpers; with none, the calling thread
// does every piece. The first exception of any piece (out of memory) reaches the caller once
// every thread has stopped; no further pieces are started after it.
template <typename Work> void ParallelFor(std::size_t count, std::size_t threads, Work work)
{
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::exception_ptr failure;
    auto worker = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < count;) {
            try {
                work(k);
            } catch (...) {
                next = count;
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    {
        // No more threads than pieces, and none beside the caller's for one piece or none.
        const std::size_t used = std::min(threads, count);
        std::vector<std::optional<std::jthread>> helpers(used > 1 ? used - 1 : 0);
        for (auto& helper : helpers)
            static_cast<void>(StartThread(helper, worker)); // one not started leaves its pieces to the others
        worker();
    }
    if (failure)
        std::rethrow_exception(failure);
}
