// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

struct NumberingSettings;
struct PageRecord;

// The part of an image positions are measured on, in its pixels: the trimmed page (the trim's
// size, starting the bleed in from the top-left corner) when the plan has a trim, else the
// whole image.
struct TrimFrame {
    long long left = 0;
    long long top = 0;
    long long width = 0;
    long long height = 0;

    long long Right() const { return left + width; }
    long long Bottom() const { return top + height; }
};

// The image's pixels per inch as its size in inches gives them, for what is measured in mm: the
// header's resolution is truncated (2480 pixels over 595.2 points is 299 dpi there, 300 here);
// the header's where the size is not known.
double ImageDpi(const PageRecord& page);

// The trimmed page of page in its pixels; none for a plan without a trim or a page without a
// resolution.
std::optional<TrimFrame> TrimOf(const PageRecord& page, const NumberingSettings& settings);

// The anchor of page index row's visible number in image pixels. Without a trim, from the
// percentages of the whole image exactly as they always were (AnchorFromPercent); with one,
// round(percent / 100 * side) from the trimmed page's top-left corner.
struct NumberAnchor {
    long long x = 0;
    long long y = 0;
};
NumberAnchor NumberAnchorOf(const PageRecord& page, const NumberingSettings& settings, int row);

// The left edge of page index row's hidden-number column, columnWidth pixels wide: the gutter
// in from the spine edge of the trimmed page (of the image without a trim).
long long HiddenColumnLeft(const PageRecord& page, const NumberingSettings& settings, int row, long long columnWidth);

// The row the hidden number's centre stands on: its percentage of the trimmed page's height
// (of the image's without a trim).
long long HiddenCentre(const PageRecord& page, const NumberingSettings& settings);
