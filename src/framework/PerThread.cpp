// SPDX-License-Identifier: MIT
#include "framework/PerThread.h"

#include <pthread.h>

namespace {

// Each thread's objects in a fixed table: noting one allocates nothing.
constexpr int kMostObjects = 16;

struct Noted {
    void* object;
    per_thread::Release release;
};

thread_local Noted noted[kMostObjects];
thread_local int notedCount = 0;

void ReleaseAll(void*)
{
    // Latest first, as destructors of thread_local objects run.
    while (notedCount > 0) {
        --notedCount;
        noted[notedCount].release(noted[notedCount].object);
    }
}

// The key whose value marks a thread with objects; its destructor runs at that thread's end. A
// thread's value of one of the first keys lives in the thread's own block, so setting it
// allocates nothing either.
bool Key(pthread_key_t& key)
{
    static pthread_key_t made;
    static const bool ready = ::pthread_key_create(&made, ReleaseAll) == 0;
    key = made;
    return ready;
}

} // namespace

bool per_thread::AtThreadEnd(void* object, Release release) noexcept
{
    pthread_key_t key{};
    if (notedCount >= kMostObjects || !Key(key))
        return false;
    if (notedCount == 0 && ::pthread_setspecific(key, &noted) != 0)
        return false;
    noted[notedCount++] = {object, release};
    return true;
}
