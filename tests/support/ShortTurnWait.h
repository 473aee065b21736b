// SPDX-License-Identifier: MIT
#pragma once

#include "framework/FileLock.h"

#include <chrono>

// The wait for a file another program holds, made short while the object lives: a test that
// holds a file for good need not wait the seconds a user's run would.
class ShortTurnWait {
public:
    explicit ShortTurnWait(std::chrono::milliseconds wait = std::chrono::milliseconds(50)) : m_saved(TurnWait())
    {
        SetTurnWait(wait);
    }
    ~ShortTurnWait() { SetTurnWait(m_saved); }
    ShortTurnWait(const ShortTurnWait&) = delete;
    ShortTurnWait& operator=(const ShortTurnWait&) = delete;

private:
    std::chrono::milliseconds m_saved;
};
