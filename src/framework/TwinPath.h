// SPDX-License-Identifier: MIT
#pragma once

#include "framework/PathMapping.h"

#include <string>
#include <vector>

// A path read from a plan names a file on disk, but CP932 reads some characters back as their
// twins (see Cp932Twins), so a name written with 〜 comes back with ～. The path as it exists on
// disk: unchanged when it exists; else each missing component is looked up in its folder among
// the names that differ from it only by twins (the first such name in byte order); the path as
// given when no file matches.
std::string ResolveAcrossTwins(const std::string& path);

// What a stored path names here.
enum class PathLookup {
    Linux,     // a Linux path, looked up across twins
    Mapped,    // a Windows path that a mapping turned into a Linux one
    Unmapped,  // a Windows path that no mapping covers
    Ambiguous, // a Windows path of which a name matches several on disk but for letter case
    Twins,     // a path of which a name reads back as the names of several files (TwinSiblings)
};

struct ResolvedPath {
    PathLookup lookup = PathLookup::Linux;
    // The path to open: found on disk, else as far as it was found with the rest as stored; the
    // stored text itself for an unmapped Windows path.
    std::string path;
    // Unmapped: the drive or share the path starts with (WindowsRoot). Ambiguous: the full
    // paths of the names that differ only by letter case, Twins: those that differ only by
    // twins, in byte order.
    std::string root;
    std::vector<std::string> matches;
};

// A path of a plan as a path here. A Linux path is looked up across twins (ResolveAcrossTwins).
// A Windows path is turned into a Linux path by the mapping with the longest prefix covering
// it (MapWindowsPath); below the mapping's folder each name that does not exist as it stands is
// looked up in its folder, first across twins (the first such name in byte order), then without
// regard to letter case (Windows ignores it): one such name is taken, several refuse the path.
// A path found whose name has twin siblings on disk (TwinSiblings) is refused as Twins: the
// stored bytes cannot say which of them was meant.
// The names that a plan cannot tell from path's: for the first component of path that has a
// character of a twin pair and shares its CP932 bytes with another entry of its folder, the
// full paths of all those entries, in byte order; empty when path's names are each the only
// one of their bytes.
std::vector<std::string> TwinSiblings(const std::string& path);

ResolvedPath ResolveStoredPath(const std::string& text, const std::vector<PathMapping>& mappings);
