// SPDX-License-Identifier: MIT
#include "framework/Format.h"

#include <cstdarg>
#include <cstdio>

// Formats in two passes: the first vsnprintf only measures, the second writes. The measuring pass
// uses a copy because a va_list can be walked only once. A formatting error gives an empty string.
std::string StringPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = StringPrintfV(format, args);
    va_end(args);
    return result;
}

std::string StringPrintfV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    if (length > 0) {
        // One more for the terminating NUL that vsnprintf writes, cut off again below.
        result.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(result.data(), result.size(), format, args);
        result.resize(static_cast<std::size_t>(length));
    }
    return result;
}
