// SPDX-License-Identifier: MIT
#include "numbering/Preflight.h"

#include "eps/PageRecord.h"
#include "framework/CLocaleNumbers.h"
#include "framework/UniqueFd.h"
#include "numbering/HiddenMask.h"
#include "numbering/ImageSite.h"
#include "numbering/NumberMask.h"
#include "numbering/TextRasteriser.h"
#include "numbering/TrimFrame.h"
#include "numbering/stamp/Stamp.h"
#include "settings/NumberingSettings.h"
#include "settings/TrimSize.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace keys = preflight_keys;

// The stamp's own rule for auto knockout: darker than middle grey on average.
constexpr unsigned kDarkBelow = 128;
// Rows of the digits' box sampled for their darkness, at most.
constexpr long long kSampledRows = 3;

// Inverse of the conversion used for the limits, so that messages can show millimetres: 300 pixels
// at 254 dpi are 30.0 mm. It divides by dpi, and its callers are reached only for a page whose
// m_dpi is above zero.
double Mm(long long pixels, double dpi)
{
    return static_cast<double>(pixels) * 25.4 / dpi;
}

// Edges that coincide count as inside: right and bottom are exclusive in both rectangles, so a box
// ending at 100 fits a frame ending at 100.
bool Inside(const PixelRect& box, const PixelRect& frame)
{
    return box.left >= frame.left && box.top >= frame.top && box.right <= frame.right && box.bottom <= frame.bottom;
}

// With by at 0 this is the trim itself as a rectangle. A margin of more than half the trim turns
// the edges round (right before left), and then no box with a positive size is Inside.
PixelRect Inset(const TrimFrame& trim, long long by)
{
    return PixelRect{trim.left + by, trim.top + by, trim.Right() - by, trim.Bottom() - by};
}

// The visible digits' ink, as the stamp places them.
std::optional<PixelRect> VisibleBox(const PageRecord& page, const NumberingSettings& settings, int row,
                                    const std::string& text)
{
    // Works on a copy, since the settings are shared by pages of differing resolution; the height
    // is set from this page's dpi so that the box comes out in this page's pixels.
    LogFont description = settings.m_numberFont;
    description.lfHeight = NumberFontHeight(settings.m_pointSize, page.m_dpi);
    int error = 0;
    const TextFont* font = TextFont::Shared(description, error);
    TextCoverage ink;
    // No font, a failed measurement and text without ink all end as no box. The error value goes
    // no further: the caller drops its checks instead of warning about a number it could not
    // measure.
    if (font == nullptr || !font->InkBox(text, ink, error) || ink.Empty())
        return std::nullopt;
    const NumberAnchor anchor = NumberAnchorOf(page, settings, row);
    // The ink box is relative to the text's reference point, so its left and top are added to the
    // aligned x and the anchor's y to reach image pixels.
    const long long x = AlignToAnchor(anchor.x, settings, row, ink) + ink.left;
    const long long y = anchor.y + ink.top;
    return PixelRect{x, y, x + ink.width, y + ink.height};
}

// The hidden digits' column as LayOutHidden stands it: one em a digit, centred on the hidden
// height, the column as wide as its widest digit.
std::optional<PixelRect> HiddenBox(const PageRecord& page, const NumberingSettings& settings, int row,
                                   const std::string& text)
{
    int error = 0;
    const TextFont* font = HiddenTextFont(page, settings, error);
    if (font == nullptr)
        return std::nullopt;
    // A height of -40 makes a step of 40 pixels; a zero or positive height falls back to 1, so the
    // digits still advance downwards.
    const long long step = std::max(-HiddenNumberFont(settings, page.m_dpi).lfHeight, 1);
    long long width = 0, top = 0, bottom = 0;
    bool any = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        TextCoverage digit;
        if (!font->InkBox(std::string_view(text).substr(k, 1), digit, error))
            return std::nullopt;
        width = std::max<long long>(width, digit.width);
        if (digit.Empty())
            continue;
        // Digit k has its reference point k steps down the column: with a step of 40, the third
        // digit (k = 2) whose ink starts at -30 begins at 50.
        const long long y0 = static_cast<long long>(k) * step + digit.top;
        // The first digit with ink sets both limits. Comparing it with the initial zeros instead
        // would stretch the column to row 0 even where no ink lies there.
        top = any ? std::min(top, y0) : y0;
        bottom = any ? std::max(bottom, y0 + digit.height) : y0 + digit.height;
        any = true;
    }
    if (!any || width <= 0)
        return std::nullopt;
    const long long x = HiddenColumnLeft(page, settings, row, width);
    // Only the extent of the ink matters here, not where it began: top -30 and bottom 90 make 120
    // pixels, which around a centre of 1000 run from 940 to 1060.
    const long long y = HiddenCentre(page, settings) - (bottom - top) / 2;
    return PixelRect{x, y, x + width, y + bottom - top};
}

// The average grey under the box's rows (a few of them, evenly spread) of an 8-bit grey
// binary image; none when the image cannot be read so.
std::optional<unsigned> GreyUnder(const PageRecord& page, const ImageSite& site, const PixelRect& box)
{
    if (!site.Writable() || site.hex || site.general || !site.grey.Inside())
        return std::nullopt;
    // The number may hang over the image's edge, and only pixels that exist can be read. A box
    // wholly outside leaves an empty range and so no average.
    const long long x0 = std::max(box.left, 0ll), x1 = std::min<long long>(box.right, page.m_widthPixels);
    const long long y0 = std::max(box.top, 0ll), y1 = std::min<long long>(box.bottom, page.m_heightPixels);
    if (x1 <= x0 || y1 <= y0)
        return std::nullopt;
    // Without waiting for a file that turned into a pipe or a device since it was analysed.
    const UniqueFd fd(::open(page.m_sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    // Checked on the open descriptor, so the answer is about the very file read below. One that is
    // now shorter than the end of its samples no longer matches the analysis, and site's offsets
    // cannot be used on it.
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) < site.grey.end)
        return std::nullopt;
    const std::uint64_t step = site.grey.sampleStep;
    // Reaches from the first sample to the last and no further: 4 pixels with a step of 3 need 10
    // bytes, with samples at 0, 3, 6 and 9. Rounding up to 12 could read past the end of the data.
    const std::size_t span = static_cast<std::size_t>(static_cast<std::uint64_t>(x1 - 1 - x0) * step + 1);
    std::string row(span, '\0');
    unsigned long long sum = 0, count = 0;
    const long long rows = std::min(kSampledRows, y1 - y0);
    for (long long k = 0; k < rows; ++k) {
        // Takes the middle of each of the equal bands the box is cut into: rows 100 to 130 in
        // three bands give 105, 115 and 125.
        const long long y = y0 + (y1 - y0) * (2 * k + 1) / (2 * rows);
        const auto offset =
            static_cast<off_t>(site.grey.Offset(static_cast<std::uint64_t>(x0), static_cast<std::uint64_t>(y)));
        // A short read also gives up the whole average, since the rest of the buffer would hold
        // zeros or the previous row.
        if (::pread(fd.Get(), row.data(), span, offset) != static_cast<ssize_t>(span))
            return std::nullopt;
        for (std::size_t i = 0; i < span; i += step) {
            sum += static_cast<unsigned char>(row[i]);
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    // The division rounds down, so an average of 127.9 becomes 127 and still counts as below 128.
    return static_cast<unsigned>(sum / count);
}

void PageChecks(const PageRecord& page, const NumberingSettings& settings, std::vector<PreflightWarning>& out)
{
    if (page.m_dpi <= 0)
        return;
    const double dpi = ImageDpi(page);
    if (settings.HasTrim()) {
        // The bleed lies on both sides, hence twice: a 148 mm trim with 3 mm bleed is 154 mm, or
        // 1540 pixels at 254 dpi, and widths from 1539 to 1541 pass.
        const long long w = MmToPixels(settings.m_trimWidth + 2.0 * settings.m_bleed, dpi);
        const long long h = MmToPixels(settings.m_trimHeight + 2.0 * settings.m_bleed, dpi);
        // A pixel either way is the rounding of a size made in mm.
        if (std::llabs(w - page.m_widthPixels) > 1 || std::llabs(h - page.m_heightPixels) > 1)
            out.push_back({keys::kPageSize,
                           CLocalePrintf("ページの大きさ %.1f×%.1fmm が仕上がり＋塗り足し %.1f×%.1fmm と違います",
                                         Mm(page.m_widthPixels, dpi), Mm(page.m_heightPixels, dpi),
                                         static_cast<double>(settings.m_trimWidth + 2 * settings.m_bleed),
                                         static_cast<double>(settings.m_trimHeight + 2 * settings.m_bleed))});
    }
    const bool bitmap = page.m_bitsPerChannel == 1;
    const int least = bitmap ? settings.m_minBitmapDpi : settings.m_minDpi;
    // Rounded before comparing, so 299.6 dpi meets a minimum of 300. A minimum of zero or less
    // turns the check off.
    const long long resolution = std::llround(dpi);
    if (least > 0 && resolution < least)
        out.push_back({keys::kLowResolution, CLocalePrintf("解像度 %lld dpi が%s最低 %d dpi より低いです", resolution,
                                                           bitmap ? "2値ページの" : "", least)});
}

void VisibleChecks(const PageRecord& page, const NumberingSettings& settings, int row, const std::string& text,
                   const ImageSite& site, std::vector<PreflightWarning>& out)
{
    // Without a box the mirror check at the end is skipped as well, although it does not use the
    // box.
    const std::optional<PixelRect> box = VisibleBox(page, settings, row, text);
    if (!box)
        return;
    // At most one of the two warnings is given: the trim line is tested first, and the safe area
    // only for a number that lies within it. A page without a trim gets neither.
    if (const auto trim = TrimOf(page, settings)) {
        const long long margin = MmToPixels(settings.m_safeMargin, ImageDpi(page));
        if (!Inside(*box, Inset(*trim, 0)))
            out.push_back({keys::kVisibleOutsideTrim, "ノンブルが仕上がり線の外にかかります"});
        else if (!Inside(*box, Inset(*trim, margin)))
            out.push_back(
                {keys::kVisibleOutsideSafeArea, CLocalePrintf("ノンブルが仕上がり線から %gmm の安全域の外にあります",
                                                              static_cast<double>(settings.m_safeMargin))});
    }
    if (settings.m_knockout == Knockout::Never)
        if (const auto grey = GreyUnder(page, site, *box); grey && *grey < kDarkBelow)
            out.push_back({keys::kDarkUnderNumber,
                           CLocalePrintf("ノンブルの下が暗く（平均 %u/255）、白抜きなしでは読めません", *grey)});
    // Outside alignment mirrors facing pages only when the two positions stand as far from
    // their edges; measured on the trimmed page (the whole image without a trim).
    if (settings.m_numberAlign == NumberAlign::Outside && settings.m_placementMode != 0) {
        const auto trim = TrimOf(page, settings);
        const double width = trim ? static_cast<double>(trim->width) : static_cast<double>(page.m_widthPixels);
        // Both positions are percentages from the left edge, so the right one is turned into its
        // distance from the right edge. Left 5 and right 94 differ by 1 percent, 20 pixels on a
        // width of 2000, which warns; less than one pixel does not.
        const double apart = std::fabs(static_cast<double>(settings.m_leftX) - (100.0 - settings.m_rightX));
        if (apart / 100.0 * width >= 1.0)
            out.push_back(
                {keys::kNotMirrored,
                 CLocalePrintf("見開きのノンブルが左右対称になりません（左 %g%%、右 %g%%）",
                               static_cast<double>(settings.m_leftX), static_cast<double>(settings.m_rightX))});
    }
}

// Gives at most one warning: each finding returns, as the later distances say little once an
// earlier one has failed.
void HiddenChecks(const PageRecord& page, const NumberingSettings& settings, int row, const std::string& text,
                  std::vector<PreflightWarning>& out)
{
    if (settings.m_bindingStyle == BindingStyle::Saddle) {
        out.push_back({keys::kHiddenNotHidden, "中綴じではノドの隠しノンブルが隠れません"});
        return;
    }
    const std::optional<PixelRect> box = HiddenBox(page, settings, row, text);
    if (!box)
        return;
    const auto trim = TrimOf(page, settings);
    if (trim && !Inside(*box, Inset(*trim, 0))) {
        out.push_back({keys::kHiddenOutsideTrim, "隠しノンブルが仕上がり線の外（塗り足し）にかかります"});
        return;
    }
    const long long left = trim ? trim->left : 0;
    const long long right = trim ? trim->Right() : page.m_widthPixels;
    // The gap between the spine edge and the side of the digits nearest to it: with the spine on
    // the right at 1000 and the box ending at 980 it is 20.
    const long long fromSpine = SpineOnRight(settings, row) ? right - box->right : box->left - left;
    // Half a pixel over the glue's width is the rounding of the gutter.
    const double dpi = trim ? ImageDpi(page) : page.m_dpi;
    // A glue width of 49.6 pixels thus lets a gap of 50 pass and warns at 51.
    if (static_cast<double>(fromSpine) > kGlueZoneMm / 25.4 * dpi + 0.5)
        out.push_back({keys::kHiddenFarFromSpine,
                       CLocalePrintf("隠しノンブルがノドから %.1fmm あり、無線綴じの糊で隠れる %gmm より離れています",
                                     Mm(fromSpine, dpi), kGlueZoneMm)});
}

} // namespace

// Warnings come in a fixed order: the page, the visible number, the hidden one. An empty string in
// numbers means that number is not drawn, and its checks are left out.
std::vector<PreflightWarning> PreflightPage(const PageRecord& page, const NumberingSettings& settings, int row,
                                            const DrawnNumbers& numbers, const ImageSite& site)
{
    std::vector<PreflightWarning> warnings;
    PageChecks(page, settings, warnings);
    // The number checks turn millimetres and point sizes into pixels, which needs a resolution;
    // PageChecks stops on the same condition, so the list is empty here.
    if (page.m_dpi <= 0)
        return warnings;
    if (!numbers.visible.empty())
        VisibleChecks(page, settings, row, numbers.visible, site, warnings);
    if (!numbers.hidden.empty())
        HiddenChecks(page, settings, row, numbers.hidden, warnings);
    return warnings;
}
