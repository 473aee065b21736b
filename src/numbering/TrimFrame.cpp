// SPDX-License-Identifier: MIT
#include "numbering/TrimFrame.h"

#include "eps/PageRecord.h"
#include "numbering/HiddenMask.h"
#include "numbering/stamp/Stamp.h"
#include "settings/NumberingSettings.h"
#include "settings/TrimSize.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the plan's settings in millimetres and percentages into whole pixel positions for a page's
// visible and hidden numbers. TrimOf picks the frame, and each position function asks it afresh,
// falling back to the whole image when it gives none. Nothing is kept between calls, so the
// results depend only on the page, settings and row passed in.
constexpr double kMmPerInch = 25.4;

long long Pixels(double value)
{
    // NaN or infinity becomes 0; the clamp below keeps lround's result in range even where long
    // has 32 bits. Halves round away from zero.
    if (!std::isfinite(value))
        return 0;
    return static_cast<long long>(std::lround(std::clamp(value, -1e9, 1e9)));
}

} // namespace

double ImageDpi(const PageRecord& page)
{
    // Requiring both values to be positive avoids dividing by zero. The width alone sets the
    // resolution, for vertical measures too.
    if (page.m_widthInches > 0.0f && page.m_widthPixels > 0)
        return static_cast<double>(page.m_widthPixels) / static_cast<double>(page.m_widthInches);
    return page.m_dpi;
}

std::optional<TrimFrame> TrimOf(const PageRecord& page, const NumberingSettings& settings)
{
    // The header's resolution must be positive even when ImageDpi would not use it; this also
    // keeps ImageDpi's fallback above zero.
    if (!settings.HasTrim() || page.m_dpi <= 0)
        return std::nullopt;
    const double dpi = ImageDpi(page);
    const long long bleed = MmToPixels(settings.m_bleed, dpi);
    return TrimFrame{bleed, bleed, MmToPixels(settings.m_trimWidth, dpi), MmToPixels(settings.m_trimHeight, dpi)};
}

NumberAnchor NumberAnchorOf(const PageRecord& page, const NumberingSettings& settings, int row)
{
    const float percent = PlacementPercent(settings, row);
    const auto trim = TrimOf(page, settings);
    if (!trim)
        return {AnchorFromPercent(page.m_widthPixels, percent),
                AnchorFromPercent(page.m_heightPixels, settings.m_vertY)};
    return {trim->left + Pixels(static_cast<double>(trim->width) * static_cast<double>(percent) / 100.0),
            trim->top + Pixels(static_cast<double>(trim->height) * static_cast<double>(settings.m_vertY) / 100.0)};
}

long long HiddenColumnLeft(const PageRecord& page, const NumberingSettings& settings, int row, long long columnWidth)
{
    const auto trim = TrimOf(page, settings);
    // Without a trim the header's resolution, as the hidden number always stood.
    const double dpi = trim ? ImageDpi(page) : page.m_dpi;
    const long long gutter = Pixels(static_cast<double>(settings.m_hiddenGutter) / kMmPerInch * dpi);
    const long long left = trim ? trim->left : 0;
    const long long right = trim ? trim->Right() : page.m_widthPixels;
    // With a trim from 35 to 2515, gutter 59 and column 40, the left edge is 2416 for a right-hand
    // spine, otherwise 94.
    return SpineOnRight(settings, row) ? right - gutter - columnWidth : left + gutter;
}

long long HiddenCentre(const PageRecord& page, const NumberingSettings& settings)
{
    const auto trim = TrimOf(page, settings);
    // Without a trim the image's height times the percentage, as the hidden number always stood.
    if (!trim)
        return Pixels(static_cast<double>(page.m_heightPixels) * static_cast<double>(settings.m_hiddenY) / 100.0);
    return Pixels(static_cast<double>(trim->top) +
                  static_cast<double>(trim->height) * static_cast<double>(settings.m_hiddenY) / 100.0);
}
