// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// Raw-byte readers over bytes of an EPS file in memory (a page's bytes, or a block of its file
// as eps/FileSearch.h reads it). They know nothing of PostScript
// or of any character set; every comparison is exact and case-sensitive. A count is the number
// of bytes that may be examined from the pointer on (callers pass the bytes up to the end of
// the file); it is a signed 64-bit quantity so that files over 2 GiB do not wrap, and a
// negative count examines nothing.
//
// The token readers read at the cursor and never move it; they stop at the end of the file
// and never look past it. A token holds at most kMaxTokenBytes bytes; a longer one, or a null
// cursor, throws CException (the parse failure), which the caller catches once per file.

inline constexpr std::size_t kTokenBufferBytes = 256;
inline constexpr std::size_t kMaxTokenBytes = kTokenBufferBytes - 1;

// The first occurrence of the zero-terminated pattern that lies wholly inside the count bytes,
// or null. An empty pattern matches at data.
const unsigned char* FindBytes(const unsigned char* data, const char* pattern, std::ptrdiff_t count);
unsigned char* FindBytes(unsigned char* data, const char* pattern, std::ptrdiff_t count);

// The last occurrence (the one that starts highest), or null.
const unsigned char* FindBytesReverse(const unsigned char* data, const char* pattern, std::ptrdiff_t count);
unsigned char* FindBytesReverse(unsigned char* data, const char* pattern, std::ptrdiff_t count);

// The byte after the first blank (0x20 only) within the count bytes, or null. When that blank
// is the last byte of the range the result is the end of the range.
const unsigned char* SkipPastBlank(const unsigned char* p, std::ptrdiff_t count);

// The run of digits '0'-'9' at the cursor as a number. No sign, no blank skipped. An empty
// token yields 0; a value beyond the 32-bit range saturates to INT32_MAX.
std::int32_t ParseIntToken(const unsigned char* const& cursor, const unsigned char* end);

// The run of '0'-'9' and '.' at the cursor, read as "%f" reads it (the longest number at the
// token's start, so a second point ends it) into single precision. An empty token, or one of
// points only, yields 0.
float ParseFloatToken(const unsigned char* const& cursor, const unsigned char* end);

// Copies the run of printable bytes (0x20-0x7E, blanks included) at the cursor to the
// destination, a buffer of kTokenBufferBytes, and terminates it. A null destination throws;
// an overlong token throws before anything is written.
void CopyPrintableToken(char* const& destination, const unsigned char* const& cursor, const unsigned char* end);
