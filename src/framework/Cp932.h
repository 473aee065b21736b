// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversion between the UTF-8 held in memory and the CP932 bytes of plan and settings files.
// Both return nothing when the text cannot be converted.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);

bool IsValidUtf8(std::string_view bytes);

// Outside bytes (an EPS creator line) for display: as they stand when they are UTF-8, else
// decoded from CP932, else with every byte above 0x7F replaced by '?'.
std::string DisplayText(std::string_view bytes);

// The longest prefix of CP932 bytes of at most maxBytes that does not split a character.
std::string_view CutCp932(std::string_view cp932, std::size_t maxBytes);

// The longest prefix of UTF-8 text whose CP932 form has at most maxBytes; characters that
// CP932 cannot hold count as one byte each (such text is refused later, where it is written).
std::string CutUtf8ToCp932Bytes(std::string_view utf8, std::size_t maxBytes);
