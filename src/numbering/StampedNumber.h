// SPDX-License-Identifier: MIT
#pragma once

#include "eps/PageRecord.h"
#include "settings/NumberingSettings.h"

#include <optional>

// The number page index row carries: row + 1 + the offset, none for a page marked unnumbered or
// one whose number would be below 1.
std::optional<int> StampedNumber(const PageRecord& page, const NumberingSettings& settings, int row);
