// SPDX-License-Identifier: MIT
#include "numbering/RunJobs.h"

#include "framework/UsableCpus.h"

#include <algorithm>
#include <sys/resource.h>

// Turns a CPU count and the process limits into a number of parallel pages: DefaultRunJobs reads
// the limits, and RunJobsFor lowers the wished count to what each allows.
unsigned RunJobsFor(unsigned cpus, std::uint64_t descriptorLimit, std::optional<std::uint64_t> addressSpace)
{
    std::uint64_t jobs = std::max(cpus, kPagesHidingSyncs);
    // Compared first, since the unsigned difference would wrap for a smaller limit; a limit of 256
    // leaves 192, enough for 32 jobs.
    const std::uint64_t spare = descriptorLimit > kDescriptorsKeptBack ? descriptorLimit - kDescriptorsKeptBack : 0;
    jobs = std::min(jobs, spare / kDescriptorsPerJob);
    if (addressSpace)
        jobs = std::min(jobs, *addressSpace / 4 / kAddressSpacePerJob);
    return static_cast<unsigned>(std::max<std::uint64_t>(jobs, 1));
}

unsigned DefaultRunJobs()
{
    rlimit files{};
    // An unlimited or unreadable limit counts as 1048576 descriptors.
    const std::uint64_t descriptors =
        ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY ? files.rlim_cur : 1u << 20;
    rlimit space{};
    std::optional<std::uint64_t> addressSpace;
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        addressSpace = space.rlim_cur;
    return RunJobsFor(UsableCpus(), descriptors, addressSpace);
}
