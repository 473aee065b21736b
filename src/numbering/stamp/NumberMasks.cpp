// SPDX-License-Identifier: MIT
#include "numbering/stamp/NumberMasks.h"

#include "eps/PageRecord.h"
#include "framework/Format.h"
#include "numbering/HiddenMask.h"
#include "numbering/TextRasteriser.h"
#include "numbering/TrimFrame.h"
#include "settings/NumberingSettings.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

// The literal halo: a mask the size of the image, the text drawn into it once per offset and
// once more for the digits, each drawing writing its level where the text covers a pixel and
// clipped by the mask's edges only.
bool BuildLiteralMask(const TextFont& font, const std::string& text, long long x, long long y, long long r, int width,
                      int height, NumberMask& mask, int& error)
{
    // Cleared first, so an image without pixels returns true with an empty mask and not with what
    // the caller's mask held before.
    mask = NumberMask{};
    if (width <= 0 || height <= 0)
        return true;
    // One byte per pixel of the whole image, row after row; a failed allocation throws and is
    // caught in MakeMasks.
    mask.levels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    mask.width = width;
    mask.height = height;
    auto draw = [&](long long px, long long py, std::uint8_t level) {
        TextCoverage coverage;
        if (!font.Render(text, coverage, error))
            return false;
        for (int j = 0; j < coverage.height; ++j) {
            const long long Y = py + coverage.top + j;
            if (Y < 0 || Y >= height)
                continue;
            for (int i = 0; i < coverage.width; ++i) {
                const long long X = px + coverage.left + i;
                if (X >= 0 && X < width && coverage.At(i, j))
                    mask.levels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(X)] = level;
            }
        }
        return true;
    };
    // A square of (2r + 1) by (2r + 1) offsets, each rendering the text anew: r = 2 makes 25 halo
    // drawings. With r = 0 there is one, which the digits then cover completely.
    for (long long dy = -r; dy <= r; ++dy)
        for (long long dx = -r; dx <= r; ++dx)
            if (!draw(x + dx, y + dy, kMaskHalo))
                return false;
    // The digits come last because each drawing overwrites the level below it; drawn earlier, they
    // would be lost under the halo.
    return draw(x, y, kMaskDigit);
}

// Needs both text and font set; MakeMasks checks only the text. The text is rendered before it is
// aligned, since AlignToAnchor works from the extent of the ink.
bool MakeVisible(const NumberDrawing& d, PlacedMask& visible, int& error)
{
    const int W = d.page.m_widthPixels, H = d.page.m_heightPixels;
    const NumberAnchor anchor = NumberAnchorOf(d.page, d.settings, d.row);
    const long long anchorX = anchor.x;
    const long long y = anchor.y;
    // 0 without a border, otherwise at least 1: 5 percent of a line height of 100 gives 5.
    const long long r = HaloRadius(d.settings.m_borderPercent, d.font->LineHeight());
    TextCoverage coverage;
    if (!d.font->Render(*d.text, coverage, error))
        return false;
    const long long x = AlignToAnchor(anchorX, d.settings, d.row, coverage);
    const PixelRect region = NumberRegion(x, y, r, coverage, d.escapement, W, H);
    // NumberRegion holds the corner within 0..W and 0..H, so the casts to int lose nothing.
    visible.left = static_cast<int>(region.left);
    visible.top = static_cast<int>(region.top);
    // The literal mask spans the whole image and renders for itself; the dilated one is built from
    // the coverage rendered above.
    return d.method == MaskMethod::Literal ? BuildLiteralMask(*d.font, *d.text, x, y, r, W, H, visible.mask, error)
                                           : BuildNumberMask(coverage, x, y, r, region, visible.mask, error);
}

bool MakeHidden(const NumberDrawing& d, PlacedMask& spine, int& error)
{
    const bool made = BuildHiddenMask(d.page, d.settings, d.row, StringPrintf("%d", *d.hidden), spine.mask, error);
    // The mask may begin outside the image, so its corner is clamped before it is narrowed to int.
    spine.left = static_cast<int>(std::clamp<long long>(spine.mask.left, 0, d.page.m_widthPixels));
    spine.top = static_cast<int>(std::clamp<long long>(spine.mask.top, 0, d.page.m_heightPixels));
    return made;
}

} // namespace

// A failed visible number skips the hidden one. The entry of a failed mask stays in masks, so made
// has to be checked before they are used; with neither number asked for, made is true and masks is
// empty.
MadeMasks MakeMasks(const NumberDrawing& drawing)
{
    MadeMasks made;
    // Made only for an image that lies in the file: a damaged header can ask for gigabytes.
    try {
        if (drawing.text)
            made.made = MakeVisible(drawing, made.masks.emplace_back(), made.error);
        if (made.made && drawing.hidden)
            made.made = MakeHidden(drawing, made.masks.emplace_back(), made.error);
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like any other failed mask, so the exception does not
        // reach the caller.
        made.error = ENOMEM;
        made.made = false;
    }
    return made;
}

std::optional<PixelRect> CoveredArea(const PlacedMask& placed, int width, int height)
{
    const NumberMask& mask = placed.mask;
    // The right and bottom edges are exclusive. In an image 100 wide, a mask from 90 with width 30
    // and a placed left of 95 covers columns 95 to 99.
    const PixelRect area{std::max({static_cast<long long>(placed.left), 0ll, mask.left}),
                         std::max({static_cast<long long>(placed.top), 0ll, mask.top}),
                         std::min<long long>(width, mask.left + mask.width),
                         std::min<long long>(height, mask.top + mask.height)};
    if (mask.Empty() || area.right <= area.left || area.bottom <= area.top)
        return std::nullopt;
    return area;
}
