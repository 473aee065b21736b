// SPDX-License-Identifier: MIT
#include "framework/ErrorText.h"

#include <cstring>

namespace {

// glibc's strerror_r returns the text (which may not be in the buffer); the POSIX one fills the
// buffer and returns 0.
[[maybe_unused]] const char* TextOf(const char* text, const char*)
{
    return text;
}

[[maybe_unused]] const char* TextOf(int failed, const char* buffer)
{
    return failed == 0 ? buffer : nullptr;
}

} // namespace

std::string ErrorText(int code)
{
    char buffer[256] = {};
    const char* text = TextOf(::strerror_r(code, buffer, sizeof buffer), buffer);
    return text != nullptr && *text != '\0' ? std::string(text) : "error " + std::to_string(code);
}
