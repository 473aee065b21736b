// SPDX-License-Identifier: MIT
#include "numbering/HiddenMask.h"

#include "eps/PageRecord.h"
#include "framework/Format.h"
#include "numbering/StampedNumber.h"
#include "numbering/TextRasteriser.h"
#include "numbering/TrimFrame.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "settings/NumberingSettings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>
#include <string_view>

namespace {

// A plan without a halo still gives the hidden number one, or it vanishes into a busy image.
constexpr float kHiddenBorderPercent = 9.0f;

} // namespace

// The shared description is built on the first call and copied on each one; only the height
// depends on the settings and the resolution.
LogFont HiddenNumberFont(const NumberingSettings& settings, int dpi)
{
    // The face name's conversion once: each one opens a converter under the C library's lock.
    static const LogFont gothic = [] {
        LogFont font;
        font.SetFaceName("ＭＳ ゴシック");
        font.lfCharSet = LogFont::kShiftJisCharSet;
        font.lfWeight = 400;
        font.lfOutPrecision = 3;
        font.lfClipPrecision = 2;
        font.lfQuality = 1;
        font.lfPitchAndFamily = 0x31;
        return font;
    }();
    LogFont font = gothic;
    font.lfHeight = NumberFontHeight(settings.m_hiddenSize, dpi);
    return font;
}

bool SpineOnRight(const NumberingSettings& settings, int row)
{
    // Rows count from 0, so row 0 is page 1, an odd page. Bound on the right, row 0 gives true and
    // row 1 false; any other binding gives the reverse.
    const bool oddPage = row % 2 == 0;
    return settings.m_binding == Binding::Right ? oddPage : !oddPage;
}

// Works in two passes: the first renders each digit to find the widest, the second copies them
// into one coverage once its size is known. True with an empty coverage means there was nothing to
// draw, which is no error.
bool RenderVertical(const TextFont& font, const std::string& text, int step, TextCoverage& coverage, int& error)
{
    coverage = TextCoverage{};
    std::vector<TextCoverage> digits(text.size());
    int columnWidth = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // Takes one byte at a time, so text must hold single-byte characters, as digits are.
        if (!font.Render(std::string_view(text).substr(k, 1), digits[k], error))
            return false;
        columnWidth = std::max(columnWidth, digits[k].width);
    }
    // A step of zero or less would pile the digits up or stack them in reverse.
    step = std::max(step, 1);
    if (columnWidth <= 0)
        return true;
    int top = 0, bottom = 0;
    // The first digit with pixels sets both bounds; starting from 0 would stretch the column to
    // the reference line even where no digit reaches it.
    bool any = false;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (digits[k].Empty())
            continue;
        // With a step of 40 and digits of top -30 and height 30, the first covers rows -30 to 0
        // and the second 10 to 40, so the column is 70 high.
        const int y0 = static_cast<int>(k) * step + digits[k].top;
        top = any ? std::min(top, y0) : y0;
        bottom = any ? std::max(bottom, y0 + digits[k].height) : y0 + digits[k].height;
        any = true;
    }
    if (!any)
        return true;
    coverage.left = 0;
    coverage.top = top;
    coverage.width = columnWidth;
    coverage.height = bottom - top;
    coverage.covered.assign(static_cast<std::size_t>(coverage.width) * static_cast<std::size_t>(coverage.height), 0);
    for (std::size_t k = 0; k < digits.size(); ++k) {
        const TextCoverage& d = digits[k];
        if (d.Empty())
            continue;
        // Centres by width and ignores the digit's own left: a digit 13 wide in a column of 20
        // starts at 3. Subtracting top makes the column's first row 0.
        const int x0 = (columnWidth - d.width) / 2;
        const int y0 = static_cast<int>(k) * step + d.top - top;
        for (int j = 0; j < d.height; ++j)
            for (int i = 0; i < d.width; ++i)
                if (d.At(i, j))
                    coverage.covered[static_cast<std::size_t>(y0 + j) * static_cast<std::size_t>(columnWidth) +
                                     static_cast<std::size_t>(x0 + i)] = 1;
    }
    return true;
}

const TextFont* HiddenTextFont(const PageRecord& page, const NumberingSettings& settings, int& error)
{
    const LogFont description = HiddenNumberFont(settings, page.m_dpi);
    const TextFont* font = TextFont::Shared(description, error);
    if (font == nullptr && error == ENOENT) {
        // Without a Japanese Gothic on the machine, the plan's own face at the hidden size; a
        // Gothic that could not be opened (memory) fails the page instead of drawing another face.
        LogFont own = settings.m_numberFont;
        own.lfHeight = description.lfHeight;
        // The digits are stacked upright one by one, so a slant kept from the visible number would
        // turn each of them.
        own.lfEscapement = 0;
        own.lfOrientation = 0;
        font = TextFont::Shared(own, error);
    }
    return font;
}

bool LayOutHidden(const PageRecord& page, const NumberingSettings& settings, int row, const std::string& text,
                  HiddenLayout& layout, int& error)
{
    layout = HiddenLayout{};
    // Its height gives the step below, and holds for the substitute face too, which HiddenTextFont
    // sets to the same height.
    const LogFont description = HiddenNumberFont(settings, page.m_dpi);
    const TextFont* font = HiddenTextFont(page, settings, error);
    if (font == nullptr)
        return false;
    layout.font = font;
    // One em a digit, as upright characters stand in vertical setting.
    if (!RenderVertical(*font, text, -description.lfHeight, layout.column, error))
        return false;
    // Nothing to place: the layout keeps its font, and its position stays at 0.
    if (layout.column.Empty())
        return true;
    layout.x = HiddenColumnLeft(page, settings, row, layout.column.width);
    // The column's pixels begin at y + top. For a centre of 500, a top of -30 and a height of 70,
    // y is 495 and the column covers 465 to 535.
    layout.y = HiddenCentre(page, settings) - layout.column.top - layout.column.height / 2;
    return true;
}

bool BuildHiddenMask(const PageRecord& page, const NumberingSettings& settings, int row, const std::string& text,
                     NumberMask& mask, int& error)
{
    mask = NumberMask{};
    HiddenLayout layout;
    if (!LayOutHidden(page, settings, row, text, layout, error))
        return false;
    if (layout.column.Empty())
        return true;
    const int W = page.m_widthPixels, H = page.m_heightPixels;
    const float border = settings.m_borderPercent > 0.0f ? settings.m_borderPercent : kHiddenBorderPercent;
    // The halo follows the line height of the font actually opened, which may be the substitute.
    const long long r = HaloRadius(border, layout.font->LineHeight());
    return BuildNumberMask(layout.column, layout.x, layout.y, r, PixelRect{0, 0, W, H}, mask, error);
}

std::optional<PixelRect> HiddenNumberBox(const CFoliotagDoc& doc, int row)
{
    // The page count bounds the row before m_pages is indexed, and a row may have no page record.
    if (row < 0 || static_cast<std::uint32_t>(row) >= doc.m_pageCount || !doc.m_pages[static_cast<std::size_t>(row)])
        return std::nullopt;
    const PageRecord& page = *doc.m_pages[static_cast<std::size_t>(row)];
    const auto number = HiddenNumber(page, doc.m_numbering, row, static_cast<int>(doc.m_pageCount));
    if (!number)
        return std::nullopt;
    NumberMask mask;
    int error = 0;
    // Running out of memory costs the caller the box only; like any other failure here it reads as
    // no hidden number, and error is dropped.
    try {
        if (!BuildHiddenMask(page, doc.m_numbering, row, StringPrintf("%d", *number), mask, error) || mask.Empty())
            return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Right and bottom lie one past the last pixel: left 10 and width 20 give right 30.
    return PixelRect{mask.left, mask.top, mask.left + mask.width, mask.top + mask.height};
}
