// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <new>

namespace per_thread {

using Release = void (*)(void* object);

// Has release(object) called when the calling thread ends (never for the main thread, whose
// objects go with the process); false when the C library cannot note it (out of memory).
bool AtThreadEnd(void* object, Release release) noexcept;

} // namespace per_thread

// One T for each thread that asks, made on its first use there and destroyed when the thread
// ends; nullptr when it cannot be made (out of memory). A thread_local of a type with a
// destructor is not used for this: its first use on a thread has the C library note the
// destructor, and when that allocation fails the library ends the process.
template <typename T> T* PerThreadOrNull() noexcept
{
    // A plain pointer, so that nothing is noted for the thread's end but by AtThreadEnd.
    thread_local T* mine = nullptr;
    if (mine != nullptr)
        return mine;
    std::unique_ptr<T> made(new (std::nothrow) T());
    if (!made || !per_thread::AtThreadEnd(made.get(), [](void* object) { delete static_cast<T*>(object); }))
        return nullptr;
    mine = made.release();
    return mine;
}

// PerThreadOrNull's object; std::bad_alloc when it cannot be made.
template <typename T> T& PerThread()
{
    T* object = PerThreadOrNull<T>();
    if (object == nullptr)
        throw std::bad_alloc();
    return *object;
}
