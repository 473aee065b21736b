// SPDX-License-Identifier: MIT
#include "framework/StartupMemory.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// Makes a failed allocation during start-up end the program with a message: a static object
// installs a new-handler, which writes the line through plain write calls and exits, until
// EndStartupMemoryGuard removes it.
void WriteAll(const char* text) noexcept
{
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        // A write may take only part of the text, so the rest is sent in the next round.
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// The handler must not return, since operator new would then try the allocation again. _exit also
// skips static destructors and atexit handlers.
[[noreturn]] void EndForWantOfMemory()
{
    WriteOutOfMemoryLine();
    ::_exit(2);
}

struct StartupGuard {
    StartupGuard() noexcept { std::set_new_handler(EndForWantOfMemory); }
};

// Before every other static object of the program, whose constructors may allocate.
__attribute__((init_priority(101))) const StartupGuard startupGuard;

} // namespace

void EndStartupMemoryGuard() noexcept
{
    std::set_new_handler(nullptr);
}

void WriteOutOfMemoryLine() noexcept
{
    WriteAll(program_invocation_short_name);
    WriteAll(": out of memory; close other programs or give this one more memory, and try again\n");
}
