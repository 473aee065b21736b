// SPDX-License-Identifier: MIT
#pragma once

#include "framework/AtomicFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// INI files with the semantics of the Windows private-profile functions: section and key
// names match without regard to ASCII case, the first match counts, values are the bytes as
// stored (CP932 in settings files), surrounding blanks are dropped and one pair of enclosing
// double quotes is removed. A missing file, section or key gives the default.

// A settings file is a few hundred bytes: one larger than this is read as missing, and the
// settings reader refuses it by its size.
inline constexpr FileBound kProfileFileBound{"a settings file", "設定ファイル", 4u << 20};

// At most bufferSize - 1 bytes of the value (the terminator of the caller's buffer).
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::size_t bufferSize, const std::string& path);

// The value read as a signed decimal integer; a value that does not begin with a number
// (after an optional sign) gives the default, as does a missing key.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue, const std::string& path);

// Replaces the key's value in place, keeping every other line; creates the file, the section
// or the key as needed. The file is replaced atomically; false when it cannot be written.
[[nodiscard]] bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                                             const std::string& path);

// The same on a file's text held in memory, which becomes what WritePrivateProfileString would
// leave in the file: several keys are set and the file written once.
void SetProfileValue(std::string& text, std::string_view section, std::string_view key, std::string_view value);

// The key's value in the text as GetPrivateProfileString finds it in a file (without the
// caller's buffer); nothing when the section or the key is missing.
std::optional<std::string> ProfileValue(std::string_view text, std::string_view section, std::string_view key);

// The names of the keys of the section in the file at path, in file order (each once, as first
// written); nothing when the file or the section is missing.
std::optional<std::vector<std::string>> GetPrivateProfileKeys(std::string_view section, const std::string& path);
