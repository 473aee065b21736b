// SPDX-License-Identifier: MIT
// Replaces the global operator new and delete of the unit tests, so that a test can make one
// chosen allocation fail as a system out of memory would.
#include "FailingAllocation.h"

#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>

namespace {

// Allocations left before the one that fails; -1 when none is to fail.
thread_local long t_countdown = -1;
thread_local bool t_failed = false;

#if FAILING_ALLOCATION
void* Allocate(std::size_t size)
{
    if (t_countdown >= 0 && t_countdown-- == 0) {
        t_failed = true;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
#endif

} // namespace

FailingAllocation::FailingAllocation(std::size_t after)
{
    t_failed = false;
    t_countdown = static_cast<long>(after);
}

FailingAllocation::~FailingAllocation()
{
    t_countdown = -1;
}

bool FailingAllocation::Failed()
{
    return t_failed;
}

std::size_t OpenDescriptors()
{
    struct rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const int top = limit.rlim_cur < 4096 ? static_cast<int>(limit.rlim_cur) : 4096;
    std::size_t open = 0;
    for (int fd = 0; fd < top; ++fd)
        open += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    return open;
}

#if FAILING_ALLOCATION

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

// The forms that return nothing instead of throwing come from the same heap, so that whatever
// this file's delete frees was taken here (the sanitizers' own new takes from another).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

#endif
