// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

// The CPUs this process may run on: those of its affinity mask, fewer when its control group
// (cgroup v2 cpu.max, here or in a parent group) grants less CPU time; at least 1.
unsigned UsableCpus();

// The CPUs a cpu.max text grants ("200000 100000" is 2, "150000 100000" rounds up to 2), or
// nothing for "max" or a text that does not read.
std::optional<unsigned> CpusOfQuota(std::string_view cpuMax);
