// SPDX-License-Identifier: MIT
#pragma once

#include <cstdarg>
#include <string>

// printf-style formatting into a string, so the system's message texts keep their %s and %d.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same with the arguments as a va_list, which is left for the caller to end.
std::string StringPrintfV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
