// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// How many threads share work done page by page (reading headers, describing rows) on a plan
// of this many pages: 1 (the calling thread alone) on a small plan, where starting threads
// would cost more than they save.
std::size_t PlanThreads(std::size_t pages);
