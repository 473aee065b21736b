// SPDX-License-Identifier: MIT
#pragma once

// Which sanitizer the tests are built with, for the few tests that depend on the heap:
// SANITIZED_HEAP when the address or thread sanitizer's allocator serves the heap (it ends the
// process instead of throwing, and keeps a heap of its own), THREAD_SANITIZED when the thread
// sanitizer's runtime is linked (it defines the global operator new itself).
#if defined(__SANITIZE_THREAD__)
#define THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_SANITIZED 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(THREAD_SANITIZED)
#define SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_HEAP 1
#endif
#endif
