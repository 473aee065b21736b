// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

struct ImageSite;
struct NumberingSettings;
struct PageRecord;

// What a print shop's submission guide would refuse of a page's numbers, found before the run:
// its key (as JSON and scripts read it) and a short text in the list's words.
struct PreflightWarning {
    const char* key;
    std::string text;
};

// The keys, one per check.
namespace preflight_keys {
inline constexpr const char* kVisibleOutsideTrim = "visibleOutsideTrim";
inline constexpr const char* kVisibleOutsideSafeArea = "visibleOutsideSafeArea";
inline constexpr const char* kHiddenOutsideTrim = "hiddenOutsideTrim";
inline constexpr const char* kHiddenFarFromSpine = "hiddenFarFromSpine";
inline constexpr const char* kHiddenNotHidden = "hiddenNotHidden";
inline constexpr const char* kPageSize = "pageSize";
inline constexpr const char* kLowResolution = "lowResolution";
inline constexpr const char* kDarkUnderNumber = "darkUnderNumber";
inline constexpr const char* kNotMirrored = "notMirrored";
} // namespace preflight_keys

// How far from the spine edge a perfect binding's glue hides what stands there.
inline constexpr double kGlueZoneMm = 3.0;

// What the number will be on a page that the run numbers: the visible and the hidden text
// (empty for none) and where the stamp writes into the image.
struct DrawnNumbers {
    std::string visible;
    std::string hidden;
};

// The warnings of page index row, whose file was read (the page checks: its size against the
// trim and bleed, its resolution) and, with numbers to draw, of its numbers: the digits' ink
// (the halo left out) against the trim and the safe area, the hidden number against the spine
// and the binding style, the alignment's mirroring, and the image under the visible digits
// when it is drawn without knockout (read from the page's file for an 8-bit grey binary image,
// a few rows of the digits' box only). Never throws for a file it cannot read: that check is
// left out.
std::vector<PreflightWarning> PreflightPage(const PageRecord& page, const NumberingSettings& settings, int row,
                                            const DrawnNumbers& numbers, const ImageSite& site);
