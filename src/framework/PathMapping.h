// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One path mapping: the Linux folder where what a Windows prefix names is found here. The
// prefix is a drive ("C:\"), a folder on one ("C:\jobs") or a share ("\\nas\prepress"); the
// folder is a full Linux path. origin says where the mapping came from ("--map", a file and
// line), for messages and listings.
struct PathMapping {
    std::string windowsPrefix;
    std::string linuxFolder;
    std::string origin;

    bool operator==(const PathMapping&) const = default;
};

// A mapping written as one text, "PREFIX=FOLDER": split at the first "=" whose next character
// that is not a blank is "/" (the folder is a full path, so an "=" inside the prefix stays
// there); blanks around either side are dropped, and the folder loses its trailing slashes and
// blanks, so the mapping reads back from its text as it is. Nothing, with the reason in problem,
// when the text is no such pair, is not UTF-8, or holds a control byte (a line feed, a NUL) in
// the prefix or the folder.
struct MappingProblem {
    std::string english;
    std::string japanese;
};
std::optional<PathMapping> ParsePathMapping(std::string_view text, MappingProblem& problem);

// The mapping as ParsePathMapping reads it back: "PREFIX=FOLDER".
std::string PathMappingText(const PathMapping& mapping);

// Whether two prefixes name the same place on Windows (case, separators and trailing
// separators aside).
bool SameWindowsPrefix(std::string_view a, std::string_view b);

// Where a Windows path lies under a mapping: the mapping's index and the path's parts below
// its prefix.
struct MappedPath {
    std::size_t mapping = 0;
    std::vector<std::string> below;
};

// The mapping whose prefix covers the most parts of windowsPath, the first one listed among
// equally long ones; nothing when the text is not a Windows path or no mapping covers it.
std::optional<MappedPath> MapWindowsPath(const std::vector<PathMapping>& mappings, std::string_view windowsPath);

// The folder and the parts below it joined by "/".
std::string JoinLinuxPath(const std::string& folder, const std::vector<std::string>& below);

// The Linux path a Windows path names through the mappings, the names as they stand (nothing
// is looked up on disk); nothing when no mapping covers it.
std::optional<std::string> LinuxPathOf(const std::vector<PathMapping>& mappings, std::string_view windowsPath);

// The Windows path that names linuxPath through the mappings: the prefix of the mapping with the
// longest folder holding it, followed by the names below the folder joined by backslashes, when
// that Windows path leads back to linuxPath (a longer prefix elsewhere would take it away) and
// every name below is one Windows can hold. Nothing otherwise.
std::optional<std::string> WindowsPathOf(const std::vector<PathMapping>& mappings, std::string_view linuxPath);
