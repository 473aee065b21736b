// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// Replaces the file at path with bytes: a temporary file in the same folder is written,
// flushed to disk and renamed over the old one, so a failure at any point leaves the old file
// as it was. An existing file's permission bits are kept; one without its owner write bit is
// refused as read-only. Throws CException naming the file.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The whole file, or throws CException naming the file and the system's reason.
std::string ReadWholeFile(const std::string& path);
