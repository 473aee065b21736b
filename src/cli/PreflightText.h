// SPDX-License-Identifier: MIT
#pragma once

#include "JsonWriter.h"

#include <optional>
#include <string>
#include <vector>

class CFoliotagDoc;
struct PreflightWarning;

// A page's preflight warnings as JSON ([{"key", "text"}]) and as lines ("page N: key: text").
Json PreflightJson(const std::vector<PreflightWarning>& warnings);
std::vector<std::string> PreflightLines(int row, const std::vector<PreflightWarning>& warnings);

// What show says of a plan without a trim whose pages' images are a standard size plus a
// usual bleed (the first such page's, and how many pages share it); nothing otherwise.
std::optional<std::string> TrimGuessLine(const CFoliotagDoc& doc);
