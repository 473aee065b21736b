// SPDX-License-Identifier: MIT
#pragma once

#include "framework/BlockReader.h"

#include <cstdint>
#include <optional>

// The scanning primitives' searches over a file read block by block: each reads only as far
// as it must, and finds what the same search over the whole file finds (blocks overlap by the
// pattern's length less one, so no occurrence falls between two). Offsets are file offsets.

// The first occurrence of the zero-terminated pattern that starts at or after from and lies
// wholly inside the file, and before until: a search that need not look past until reads
// little further.
std::optional<std::uint64_t> FindInFile(BlockReader& file, const char* pattern, std::uint64_t from,
                                        std::uint64_t until = UINT64_MAX);

// The last occurrence that lies wholly before the offset before.
std::optional<std::uint64_t> FindInFileReverse(BlockReader& file, const char* pattern, std::uint64_t before);

// The first CR or LF at or after from.
std::optional<std::uint64_t> NextLineEndInFile(BlockReader& file, std::uint64_t from);

// The start of the line that holds offset: the byte after the nearest CR or LF before it, or
// the first byte of the file when there is none.
std::uint64_t LineStartInFile(BlockReader& file, std::uint64_t offset);

// The byte after the first blank (0x20) at or after from, or nothing when the file ends first.
std::optional<std::uint64_t> SkipPastBlankInFile(BlockReader& file, std::uint64_t from);
