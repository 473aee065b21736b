// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// Replaces the file at path with bytes: a temporary file in the same folder is written,
// flushed to disk and renamed over the old one, so a failure at any point leaves the old file
// as it was. An existing file's permission bits are kept; one without its owner write bit is
// refused as read-only. Throws CException naming the file.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The whole file, or throws CException naming the file and the system's reason.
std::string ReadWholeFile(const std::string& path);

// What a bounded read is for: the kind of file in both wordings ("a plan file", "台割ファイル")
// and the most bytes one holds.
struct FileBound {
    const char* english = "a file";
    const char* japanese = "ファイル";
    std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
};

// The whole file when it holds at most bound.largest bytes. A larger one is refused from its
// size before a byte is read, and one that grows past the bound while it is read is refused
// there, so no file costs more memory than the bound. Throws CException naming the file.
std::string ReadWholeFile(const std::string& path, const FileBound& bound);

// Throws the refusal of ReadWholeFile when the file at path is larger than bound.largest;
// nothing for a smaller one or one that cannot be looked at (its reader says why).
void RefuseLargerFile(const std::string& path, const FileBound& bound);
