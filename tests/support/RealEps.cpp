// SPDX-License-Identifier: MIT
#include "support/RealEps.h"

#include <cstdlib>
#include <filesystem>

std::string RealEps(const std::string& name)
{
    const char* root = std::getenv("FOLIOTAG_SOURCE_DIR");
    // The configured source folder rather than __FILE__, which a build that maps file names
    // (-ffile-prefix-map, as Debian's flags do) makes relative to a folder the tests do not run in.
    const std::filesystem::path source =
        root != nullptr ? std::filesystem::path(root) : std::filesystem::path(FOLIOTAG_FIXTURES_SOURCE_DIR);
    return (source / "tests" / "fixtures" / "real-eps" / name).string();
}
