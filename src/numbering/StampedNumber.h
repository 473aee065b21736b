// SPDX-License-Identifier: MIT
#pragma once

#include "eps/PageRecord.h"
#include "settings/NumberingSettings.h"

#include <optional>

// The number page index row carries: row + 1 + the offset, none for a page marked unnumbered or
// one whose number would be below 1.
std::optional<int> StampedNumber(const PageRecord& page, const NumberingSettings& settings, int row);

// Whether page index row is one of the four covers (the first two and the last two pages).
bool IsCover(int row, int pageCount);

// The number page index row carries at its spine edge when hidden numbers are on: the number it
// carries, or would carry were it not left unnumbered; a page whose number would be below 1
// carries its position in the plan (row + 1) instead. A cover left unnumbered carries none, nor
// does a page without a file.
std::optional<int> HiddenNumber(const PageRecord& page, const NumberingSettings& settings, int row, int pageCount);
