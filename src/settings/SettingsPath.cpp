// SPDX-License-Identifier: MIT
#include "settings/SettingsPath.h"

// Looks for a dot only after the last slash: "a.b/plan" gains ".non", as does ".plan", while
// "plan." stays.
std::string WithSettingsExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return path + ".non";
    return path;
}
