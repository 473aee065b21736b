// SPDX-License-Identifier: MIT
// The run's default jobs: enough pages in work to hide the syncs on a machine with few CPUs,
// one per CPU on a larger one, never more than the descriptor and address-space limits allow.
#include "numbering/RunJobs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(RunJobs, FewCpusStillKeepPagesInWorkWithinTheLimits)
{
    struct Case {
        const char* name;
        unsigned cpus;
        std::uint64_t descriptors;
        std::optional<std::uint64_t> addressSpace;
        unsigned jobs;
    };
    const Case cases[] = {
        {"one CPU", 1, 1024, std::nullopt, kPagesHidingSyncs},
        {"two CPUs", 2, 1024, std::nullopt, kPagesHidingSyncs},
        {"more CPUs than pages hiding the syncs", 15, 1024, std::nullopt, 15},
        {"the descriptors of the usual soft limit", 256, 1024, std::nullopt, (1024 - kDescriptorsKeptBack) / 6},
        {"few descriptors", 2, kDescriptorsKeptBack + 3 * kDescriptorsPerJob, std::nullopt, 3},
        {"no descriptors to spare", 2, 10, std::nullopt, 1},
        {"an address-space limit", 4, 1024, 256 * kMiB, 2},
        {"a roomy address space", 4, 1024, 4096 * kMiB, kPagesHidingSyncs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunJobsFor(c.cpus, c.descriptors, c.addressSpace), c.jobs) << c.name;
    EXPECT_GE(DefaultRunJobs(), 1u);
}

} // namespace
