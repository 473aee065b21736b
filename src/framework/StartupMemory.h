// SPDX-License-Identifier: MIT
#pragma once

// Running out of memory while a program starts. A std::bad_alloc thrown by a static object's
// constructor, before main, has nobody to catch it and ends the program with a signal; so from
// the program's start until main's guard is in place, an allocation that fails writes
// OutOfMemoryLine to stderr and ends the program with status 2 at once. Linked into a program
// by its call to EndStartupMemoryGuard.

// Called first in main's try block, which reports std::bad_alloc from there on.
void EndStartupMemoryGuard() noexcept;

// Writes "<program>: out of memory; …" and a line end to stderr, allocating nothing.
void WriteOutOfMemoryLine() noexcept;
