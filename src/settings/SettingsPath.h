// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The chosen name with ".non" appended when its file name has no extension.
std::string WithSettingsExtension(const std::string& path);
