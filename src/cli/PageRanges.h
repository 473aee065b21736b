// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

// Pages given as "1-4,36": numbers and ranges counted from 1, separated by commas, each within
// 1..pageCount. The 0-based rows in ascending order without repeats; none for a text that is
// not such a list, with why in fault.
std::optional<std::vector<int>> ParsePageRanges(const std::string& text, int pageCount, std::string& fault);
