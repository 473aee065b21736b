// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// The time all of one proof's renders may take together, charged by each render while it runs
// (on any thread), so that pages whose PostScript never ends cannot hold the proof for long:
// once it is spent, running renders stop and later ones are not started.
class RenderBudget {
public:
    static constexpr int kDefaultSeconds = 60;

    explicit RenderBudget(int seconds = kDefaultSeconds)
        : m_left(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::seconds(seconds)).count()),
          m_seconds(seconds)
    {
    }

    int Seconds() const { return m_seconds; }
    bool Spent() const { return m_left.load(std::memory_order_relaxed) <= 0; }
    // Whole seconds left, rounded up; 0 once it is spent.
    int LeftSeconds() const
    {
        const std::int64_t left = m_left.load(std::memory_order_relaxed);
        constexpr std::int64_t kSecond = 1'000'000'000;
        return left <= 0 ? 0 : static_cast<int>((left + kSecond - 1) / kSecond);
    }
    // Takes the time a render ran; true while some of the budget is left after it.
    bool Charge(std::chrono::nanoseconds ran)
    {
        return m_left.fetch_sub(ran.count(), std::memory_order_relaxed) - ran.count() > 0;
    }

private:
    std::atomic<std::int64_t> m_left;
    int m_seconds;
};
