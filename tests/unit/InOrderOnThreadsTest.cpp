// SPDX-License-Identifier: MIT
// Pieces on threads, reported in order: every piece once, in order, on the calling thread; a
// window that no piece passes before the report it waits for; a failure at its place, also while
// workers wait for the window.
#include "framework/InOrderOnThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Shape {
    std::size_t threads;
    std::size_t window;
};

const Shape kShapes[] = {{1, 0}, {1, 1}, {1, 2}, {3, 2}, {4, 3}, {8, 1}};

TEST(InOrderOnThreads, EveryPieceIsReportedOnceInOrderOnTheCallingThread)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(testing::Message() << shape.threads << " threads, window " << shape.window);
        const auto caller = std::this_thread::get_id();
        std::vector<std::size_t> reported;
        InOrderOnThreads<std::size_t>(
            50, shape.threads, [](std::size_t k) { return k * k; },
            [&](std::size_t k, std::size_t& square) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                EXPECT_EQ(square, k * k);
                reported.push_back(k);
            },
            shape.window);
        ASSERT_EQ(reported.size(), 50u);
        for (std::size_t k = 0; k < reported.size(); ++k)
            EXPECT_EQ(reported[k], k);
    }
}

// Every piece notes how many reports had ended when it started, and how many results then
// existed (started and not yet reported, its own included).
TEST(InOrderOnThreads, NoPieceStartsBeforeTheReportItWaitsFor)
{
    for (const Shape& shape : kShapes) {
        if (shape.window == 0)
            continue;
        SCOPED_TRACE(testing::Message() << shape.threads << " threads, window " << shape.window);
        constexpr std::size_t kCount = 200;
        std::atomic<std::size_t> reports{0};
        std::atomic<std::size_t> alive{0};
        std::mutex mutex;
        std::vector<std::size_t> reportsAtStart(kCount), aliveAtStart(kCount);
        InOrderOnThreads<int>(
            kCount, shape.threads,
            [&](std::size_t k) {
                const std::size_t now = ++alive;
                const std::lock_guard lock(mutex);
                reportsAtStart[k] = reports.load();
                aliveAtStart[k] = now;
                return 0;
            },
            [&](std::size_t, int&) {
                // The report is the last moment its result exists.
                --alive;
                ++reports;
            },
            shape.window);
        for (std::size_t k = 0; k < kCount; ++k) {
            EXPECT_LT(k, reportsAtStart[k] + shape.window) << k;
            EXPECT_LE(aliveAtStart[k], shape.window) << k;
        }
    }
}

// A failure of piece 3 reaches the caller after the reports of 0 to 2 and none after; workers
// that wait for the window are let go, so the call returns.
TEST(InOrderOnThreads, AFailureReachesTheCallerAtItsPlaceWhileWorkersWaitForTheWindow)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(testing::Message() << shape.threads << " threads, window " << shape.window);
        std::vector<std::size_t> reported;
        EXPECT_THROW(InOrderOnThreads<int>(
                         20, shape.threads,
                         [](std::size_t k) {
                             if (k == 3)
                                 throw std::bad_alloc();
                             return 0;
                         },
                         [&](std::size_t k, int&) { reported.push_back(k); }, shape.window),
                     std::bad_alloc);
        EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2}));
    }
}

TEST(InOrderOnThreads, AReportThatThrowsEndsTheCallWithTheWorkersLetGo)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(testing::Message() << shape.threads << " threads, window " << shape.window);
        std::atomic<std::size_t> started{0};
        EXPECT_THROW(InOrderOnThreads<int>(
                         20, shape.threads,
                         [&](std::size_t) {
                             ++started;
                             return 0;
                         },
                         [](std::size_t k, int&) {
                             if (k == 1)
                                 throw std::runtime_error("the report failed");
                         },
                         shape.window),
                     std::runtime_error);
        if (shape.window != 0) {
            EXPECT_LE(started.load(), 1 + shape.window);
        }
    }
}

} // namespace

// Reports that gather what they do for several (a sync for the files of several pieces) do it
// when the next piece is not done yet and after the last: whatever the threads, no report is
// left ungathered, and a gathering never finds nothing new unless it is the last.
namespace {

TEST(InOrderOnThreads, IdleComesWhenTheNextReportWouldWaitAndAfterTheLast)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(testing::Message() << shape.threads << " threads, window " << shape.window);
        std::vector<std::size_t> gathered, pending;
        std::size_t idles = 0;
        InOrderOnThreads<std::size_t>(
            40, shape.threads,
            [](std::size_t k) {
                // Pieces of different lengths, so that reports sometimes find theirs done.
                if (k % 3 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                return k;
            },
            [&](std::size_t k, std::size_t&) { pending.push_back(k); }, shape.window,
            [&] {
                ++idles;
                gathered.insert(gathered.end(), pending.begin(), pending.end());
                pending.clear();
            });
        EXPECT_TRUE(pending.empty());
        ASSERT_EQ(gathered.size(), 40u);
        for (std::size_t k = 0; k < gathered.size(); ++k)
            EXPECT_EQ(gathered[k], k);
        EXPECT_GE(idles, 1u);
        EXPECT_LE(idles, 41u);
    }
}

TEST(InOrderOnThreads, IdleGathersTheReportsBeforeAFailure)
{
    std::vector<std::size_t> pending, gathered;
    EXPECT_THROW(InOrderOnThreads<int>(
                     10, 3,
                     [](std::size_t k) {
                         if (k == 6)
                             throw std::bad_alloc();
                         return 0;
                     },
                     [&](std::size_t k, int&) { pending.push_back(k); }, 0,
                     [&] {
                         gathered.insert(gathered.end(), pending.begin(), pending.end());
                         pending.clear();
                     }),
                 std::bad_alloc);
    EXPECT_EQ(gathered, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

} // namespace
