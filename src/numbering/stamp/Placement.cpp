// SPDX-License-Identifier: MIT
// Where the number stands: its text, its size, its anchor, its alignment and its halo.
#include "numbering/stamp/Stamp.h"

#include "framework/Format.h"
#include "framework/MulDiv.h"
#include "numbering/StampedNumber.h"
#include "numbering/TextRasteriser.h"
#include "settings/NumberingSettings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTenthsPerInch = 720;
constexpr float kHaloFactor = 0.01f;
// Anchors and radii are held within this, far beyond any image, so no sum overflows.
constexpr double kFarAway = 1099511627776.0; // 2^40

long long Far(double value)
{
    if (std::isnan(value))
        return -static_cast<long long>(kFarAway);
    return static_cast<long long>(std::clamp(std::trunc(value), -kFarAway, kFarAway));
}

} // namespace

std::optional<std::string> StampedText(const PageRecord& page, const NumberingSettings& settings, int row)
{
    const auto number = StampedNumber(page, settings, row);
    if (!number)
        return std::nullopt;
    return StringPrintf("%d", *number);
}

int NumberFontHeight(int pointSizeTenths, int dpi)
{
    return MulDiv(pointSizeTenths, -dpi, kTenthsPerInch);
}

float PlacementPercent(const NumberingSettings& settings, int row)
{
    const bool even = row % 2 == 0;
    if (settings.m_placementMode == 0)
        return settings.m_centerX;
    if (settings.m_placementMode > 0)
        return even ? settings.m_leftX : settings.m_rightX;
    return even ? settings.m_rightX : settings.m_leftX;
}

long long AlignToAnchor(long long x, const NumberingSettings& settings, int row, const TextCoverage& text)
{
    const NumberAlign align = AlignmentOf(settings, row);
    // A plan without an alignment keeps the pen position it always had.
    if (text.Empty() || (align == NumberAlign::Left && settings.m_numberAlign == NumberAlign::Left))
        return x;
    const long long inkLeft = text.left;
    switch (align) {
    case NumberAlign::Right:
        return x - (inkLeft + text.width);
    case NumberAlign::Centre:
        return x - (inkLeft + text.width / 2);
    default:
        return x - inkLeft;
    }
}

long long AnchorFromPercent(int size, float percent)
{
    return Far(static_cast<double>(size / 100) * static_cast<double>(percent) + 0.5);
}

long long HaloRadius(float borderPercent, int lineHeight)
{
    if (!(borderPercent > 0.0f))
        return 0;
    const double r =
        static_cast<double>(borderPercent) * static_cast<double>(kHaloFactor) * static_cast<double>(lineHeight) + 0.5;
    return std::max(Far(r), 1ll);
}

PixelRect NumberRegion(long long x, long long y, long long r, const TextCoverage& text, int escapement, int width,
                       int height)
{
    long long left = x, top = y;
    // Rotated text turns about the anchor, so it can reach above and left of it.
    if (escapement % 3600 != 0 && !text.Empty()) {
        left = std::min(left, x + text.left);
        top = std::min(top, y + text.top);
    }
    const long long W = std::max(width, 0), H = std::max(height, 0);
    return PixelRect{std::clamp(left - r, 0ll, W), std::clamp(top - r, 0ll, H), W, H};
}
