// SPDX-License-Identifier: MIT
#pragma once

#include "framework/PathMapping.h"

#include <string>
#include <string_view>
#include <vector>

// The files that keep the path mappings, one mapping a line:
//
//     # a comment
//     C:\jobs = /srv/jobs
//     \\nas\prepress = /mnt/prepress
//
// Each line is "WINDOWS-PREFIX = LINUX-FOLDER" as ParsePathMapping reads it; blank lines and lines
// whose first character that is not a blank is "#" are passed by; the text is UTF-8, a line may
// end in CR LF.

// The user's file: $XDG_CONFIG_HOME/foliotag/paths.conf, or ~/.config/foliotag/paths.conf when
// XDG_CONFIG_HOME is unset, empty or not a full path.
std::string UserPathMappingFile();

// The system's files, most important first: foliotag/paths.conf in each folder of
// $XDG_CONFIG_DIRS (separated by ":"), or /etc/xdg/foliotag/paths.conf when it is unset or empty.
std::vector<std::string> SystemPathMappingFiles();

// Mappings read from files, and each fault found in them ("FILE:LINE: ..." in English and in
// Japanese); a line with a fault is passed by, the others are used.
struct LoadedMappings {
    std::vector<PathMapping> mappings;
    std::vector<std::string> faults;
    std::vector<std::string> japaneseFaults;
};

// The mappings of the text of file, in order, their origins "file:line".
void ReadPathMappingText(const std::string& file, std::string_view text, LoadedMappings& into);

// The mappings of the file, in order; nothing for a file that does not exist, a fault for one
// that cannot be read.
void ReadPathMappingFile(const std::string& file, LoadedMappings& into);

// Every configured mapping: the user's file first, then the system's files in order. Where two
// have the same prefix, the first wins (MapWindowsPath).
LoadedMappings ConfiguredPathMappings();

// The file's text, or "" when it does not exist. Throws CException naming the file when it
// cannot be read.
std::string PathMappingFileText(const std::string& file);

// Writes text as the file, atomically, making its folders (only the owner may enter those it
// makes). Throws CException naming the file.
void WritePathMappingFile(const std::string& file, const std::string& text);

// The file's text with mapping set: the line of a mapping with the same prefix (SameWindowsPrefix)
// replaced in place, else the line added at the end; every other line kept as it was.
std::string WithPathMapping(const std::string& text, const PathMapping& mapping);

// The file's text without the lines whose prefix is prefix; removed counts them.
std::string WithoutPathMapping(const std::string& text, std::string_view prefix, std::size_t& removed);
