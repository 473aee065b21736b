// SPDX-License-Identifier: MIT
#pragma once

#include "framework/PathMapping.h"

#include <string>
#include <vector>

class CFoliotagDoc;

// The path mappings of a command: those given with --map (AddMapOption) first, then the user's
// and the system's configuration files (PathMappingFile.h). Throws CliExit(kExitBadInput) naming
// the --map value, or the file and line, of a mapping that cannot be read.
std::vector<PathMapping> PathMappingsFor(const std::vector<std::string>& maps);
// The --map values alone, in order; throws CliExit(kExitBadInput) naming one that cannot be read.
std::vector<PathMapping> CommandLineMappings(const std::vector<std::string>& maps);

// One line for each page whose path names no file here and for an output folder that is a
// Windows folder no mapping covers, saying why: "page N: <path>: <reason>". Empty when none.
std::vector<std::string> PathNotes(const CFoliotagDoc& doc);
