// SPDX-License-Identifier: MIT
#pragma once

#include "settings/NumberingSettings.h"

#include <cstdint>

class Host;

// The placement dialog over settings, for a plan of pageCount pages; true when it was
// confirmed and settings took what it holds.
bool EditPlacement(Host& host, NumberingSettings& settings, std::uint32_t pageCount);

// The font dialog over the number's font and point size; true when a font was chosen.
bool EditFont(Host& host, NumberingSettings& settings);
