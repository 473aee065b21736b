// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Why the system refused, in the words of the program's messages (Japanese), for an errno value:
// what happened and, where it helps, what to do. An unfamiliar code is given as its number.
std::string SystemReason(int code);
