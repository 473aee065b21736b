// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// ThreadSanitizer's runtime defines the global operator new and delete in a static library, so the
// tests' own cannot be linked beside it; its build has no tests of failing allocations (the release
// and address-sanitizer builds run them).
#include "support/Sanitizers.h"

#ifdef THREAD_SANITIZED
#define FAILING_ALLOCATION 0
#else
#define FAILING_ALLOCATION 1
#endif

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
