// SPDX-License-Identifier: MIT
// The masks a page's numbers are drawn with: the visible number's (dilated or literal) and the
// hidden number's, each with the corner of the region the compositing visits.
#pragma once

#include "numbering/stamp/ImageRoom.h"
#include "numbering/stamp/Stamp.h"

#include <optional>
#include <string>
#include <vector>

class TextFont;

struct NumberDrawing {
    const PageRecord& page;
    const NumberingSettings& settings;
    int row = 0;
    // The visible number's text and font (none for a page with only its hidden number).
    std::optional<std::string> text;
    const TextFont* font = nullptr;
    int escapement = 0;
    std::optional<int> hidden;
    MaskMethod method = MaskMethod::Dilation;
};

struct MadeMasks {
    // The visible number's first, then the hidden number's.
    std::vector<PlacedMask> masks;
    bool made = true;
    // The errno value when a mask could not be made.
    int error = 0;
};

MadeMasks MakeMasks(const NumberDrawing& drawing);

// The pixels a mask covers, cut to the image and its region; none when it covers none.
std::optional<PixelRect> CoveredArea(const PlacedMask& placed, int width, int height);
