// SPDX-License-Identifier: MIT
#pragma once

#include "framework/LogFont.h"
#include "numbering/NumberMask.h"
#include "numbering/TextRasteriser.h"

#include <optional>
#include <string>

class CFoliotagDoc;
struct NumberingSettings;
struct PageRecord;
class TextFont;

// The face hidden numbers are set in: MS Gothic, as print shops ask, which fontconfig resolves
// to the installed Japanese Gothic; em height from the hidden size at the page's resolution.
LogFont HiddenNumberFont(const NumberingSettings& settings, int dpi);

// Whether page index row has its spine on its right edge: odd pages (rows 0, 2, ...) of a book
// bound on the right, even pages of one bound on the left.
bool SpineOnRight(const NumberingSettings& settings, int row);

// The digits of text stacked upright from top to bottom, step pixels apart and centred on one
// column, as one coverage whose reference point is the top-left corner of the column.
[[nodiscard]] bool RenderVertical(const TextFont& font, const std::string& text, int step, TextCoverage& coverage,
                                  int& error);

// The font hidden numbers are drawn with on page: HiddenNumberFont, or the plan's own face at
// that size where no Japanese Gothic is installed; nullptr with an errno value in error.
const TextFont* HiddenTextFont(const PageRecord& page, const NumberingSettings& settings, int& error);

// The hidden number's font, its column of digits and the point it is drawn from.
struct HiddenLayout {
    const TextFont* font = nullptr;
    TextCoverage column;
    long long x = 0;
    long long y = 0;
};

// Where page index row's hidden number text stands: the column gutter mm inside the spine
// edge (HiddenColumnLeft), centred on the hidden height. false with an errno value in error
// when no font can be opened.
[[nodiscard]] bool LayOutHidden(const PageRecord& page, const NumberingSettings& settings, int row,
                                const std::string& text, HiddenLayout& layout, int& error);

// The hidden number of page index row drawn into a mask the image's size (width x height): the
// vertical digits with their halo, the column gutter mm inside the spine edge, centred on the
// hidden height. false with an errno value in error when the font or the mask cannot be made.
[[nodiscard]] bool BuildHiddenMask(const PageRecord& page, const NumberingSettings& settings, int row,
                                   const std::string& text, NumberMask& mask, int& error);

// The pixels page index row's hidden number changes (digits and halo), cut to the image; none
// when the page carries no hidden number or it lies outside. For the previews and the proof,
// which show it apart from the visible number.
std::optional<PixelRect> HiddenNumberBox(const CFoliotagDoc& doc, int row);
