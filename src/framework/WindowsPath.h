// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Paths of plans made on Windows, as texts (UTF-8). On Windows a backslash and a slash both
// separate the parts of a path, and names are compared without regard to letter case.

// Whether the text is a Windows path: a drive letter with its colon, alone or followed by a
// separator ("c:", "C:\jobs", "d:/out"), or a share: two separators of which at least one is a
// backslash ("\\nas\prepress", "\\nas/prepress"). Anything else, "/srv/jobs" and "//srv" among
// them, is a Linux path.
bool IsWindowsPath(std::string_view text);

// The parts of a Windows path, its root first: "C:" (the letter upper-cased) for a drive,
// "\\" for a share followed by the server and the share names. Empty parts (doubled or
// trailing separators) and "." are dropped, ".." takes back the part before it but never the
// root (nor a share's server and share); a "\\?\" or "\\.\" prefix is passed by. Nothing for
// a text that is not a Windows path.
std::optional<std::vector<std::string>> WindowsParts(std::string_view text);

// The root of a Windows path as a person writes it: "C:\" or "\\nas\prepress" (the server
// alone when the path names no share). Empty for a text that is not a Windows path.
std::string WindowsRoot(std::string_view text);

// A name as Windows compares it: every lower-case letter of the scripts Shift-JIS holds (the
// Latin letters, Latin-1's accented ones, full-width Latin, Greek, Cyrillic and the Roman
// numerals) made upper-case. Bytes that are not UTF-8 (overlong forms among them) stay as they are,
// so they match only themselves.
std::string UpperCaseName(std::string_view utf8);

// Whether two names are one name for Windows and for the plan: equal once the CP932 twins are
// taken as the member that reads back and the letters are upper-cased.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
