// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// From now on, this process's calls of the system call number fail with error, without being
// made (a seccomp filter, which cannot be taken back: only for a forked child). With firstFd
// of 0 or more, only the calls whose first argument, a descriptor, is at least firstFd fail.
// Returns what went wrong, empty when the filter is in place.
std::string FailSystemCall(long number, int error, int firstFd = -1);
