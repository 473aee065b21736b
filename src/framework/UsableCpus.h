// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The CPUs this process may run on: those of its affinity mask, fewer when its control group
// (cgroup v2 cpu.max, here or in a parent group) grants less CPU time; at least 1.
unsigned UsableCpus();

// Where UsableCpus looks: the cgroup v2 hierarchy's mount and the file naming this process's
// group ("0::/user.slice/..."), so that a test can hand it a tree of its own.
struct CgroupFiles {
    std::string root = "/sys/fs/cgroup";
    std::string ownGroup = "/proc/self/cgroup";
};

// At most cpus (the affinity mask's count), cut to the tightest cpu.max from the group that
// ownGroup names up to the root of the tree; at least 1.
unsigned CpusAllowedBy(const CgroupFiles& files, unsigned cpus);

// The CPUs a cpu.max text grants ("200000 100000" is 2, "150000 100000" rounds up to 2), or
// nothing for "max" or a text that does not read.
std::optional<unsigned> CpusOfQuota(std::string_view cpuMax);
