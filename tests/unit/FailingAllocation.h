// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// The unit tests' operator new (FailingAllocation.cpp) can be told to fail: on this thread, the
// allocation after the next `after` ones throws std::bad_alloc, once. Every other allocation, and
// every one on other threads, is served as usual.
class FailingAllocation {
public:
    explicit FailingAllocation(std::size_t after);
    ~FailingAllocation(); // disarms it, whether it failed or not
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the armed allocation was reached (and failed).
    static bool Failed();
};

// The open descriptors of this process, counted without opening anything.
std::size_t OpenDescriptors();
