// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// printf-style formatting into a string, so the system's message texts keep their %s and %d.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
