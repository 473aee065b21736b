// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A path read from a plan names a file on disk, but CP932 reads some characters back as their
// twins (see Cp932Twins), so a name written with 〜 comes back with ～. The path as it exists on
// disk: unchanged when it exists; else each missing component is looked up in its folder among
// the names that differ from it only by twins (the first such name in byte order); the path as
// given when no file matches.
std::string ResolveAcrossTwins(const std::string& path);
