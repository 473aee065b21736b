// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

// A page of a run mostly waits for the disk (its copy's sync), not for a CPU: with no more pages
// in work than CPUs, a machine with few of them leaves the disk idle between syncs. On 2 CPUs
// 4 to 8 pages at once hide the syncs (bench/bench_floor.cpp); more gain nothing.
inline constexpr unsigned kPagesHidingSyncs = 8;

// The descriptors one page in work holds (its source, its copy, its output's lock), for itself
// and for the page prepared ahead of its turn beside it.
inline constexpr unsigned kDescriptorsPerJob = 6;

// The descriptors a run keeps back for everything else (the plan, the fonts, the folder, the
// terminal).
inline constexpr unsigned kDescriptorsKeptBack = 64;

// The address space one job takes beside the others: its thread's stack and the copy's and the
// stamp's buffers.
inline constexpr std::uint64_t kAddressSpacePerJob = std::uint64_t{24} << 20;

// The jobs a run takes unless told otherwise: at least kPagesHidingSyncs (or the CPUs, when
// there are more), no more than the descriptors below descriptorLimit allow (less those kept
// back), nor than a quarter of an address-space limit (nothing: none) takes; at least 1.
unsigned RunJobsFor(unsigned cpus, std::uint64_t descriptorLimit, std::optional<std::uint64_t> addressSpace);

// RunJobsFor this process: UsableCpus and its limits (RLIMIT_NOFILE, RLIMIT_AS).
unsigned DefaultRunJobs();
