// SPDX-License-Identifier: MIT
#include "framework/HeapLimit.h"

#include <malloc.h>
#include <sys/resource.h>

// Limits malloc to one arena when RLIMIT_AS is finite, otherwise changes nothing.
void FitHeapsToAddressSpace()
{
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
}
