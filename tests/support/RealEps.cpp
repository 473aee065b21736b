// SPDX-License-Identifier: MIT
#include "support/RealEps.h"

#include <cstdlib>
#include <filesystem>

// Builds a fixture's path below FOLIOTAG_SOURCE_DIR when that is set, else below the folder
// reached by three steps up from this source file's path at compile time; whether the file exists
// is not checked.
std::string RealEps(const std::string& name)
{
    const char* root = std::getenv("FOLIOTAG_SOURCE_DIR");
    const std::filesystem::path source =
        root != nullptr ? std::filesystem::path(root)
                        : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    return (source / "tests" / "fixtures" / "real-eps" / name).string();
}
