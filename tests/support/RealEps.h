// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The path of a real file in tests/fixtures/real-eps, written by Photoshop and kept as it came.
std::string RealEps(const std::string& name);
