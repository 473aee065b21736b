// SPDX-License-Identifier: MIT
#pragma once

#include "framework/LogFont.h"

#include <cstdint>
#include <optional>

// Where the number stands against its anchor: its left edge there (what a plan without the
// option does), its centre, its right edge, or the edge away from the binding, following the
// odd/even placement mode (right edge where the right percentage is used, left edge where the
// left one is; centred with mode 0, where every page uses the centre percentage).
enum class NumberAlign : std::int32_t { Left = 0, Centre = 1, Right = 2, Outside = 3 };

// Which pages the stamp writes into: 8-bit grey binary pages only (what a plan without the option
// does), or every format whose samples can be rewritten in place (RGB, CMYK, one-bit bitmap,
// binary or ASCII hex).
enum class PageFormats : std::int32_t { Grey = 0, All = 1 };

// The side the book is bound on: right (右綴じ, odd pages on the left of a spread, their spine
// edge on the right) or left (左綴じ).
enum class Binding : std::uint8_t { Right = 0, Left = 1 };

// How the book is bound: perfect (無線綴じ), where the glue hides what stands within a few mm
// of the spine, or saddle stitched (中綴じ), where nothing at the spine is hidden.
enum class BindingStyle : std::uint8_t { Perfect = 0, Saddle = 1 };

// When a number is drawn white with a dark halo instead of black with a light one.
enum class Knockout : std::uint8_t { Never = 0, Auto = 1, Always = 2 };

// The numbering settings of a plan, as the stamp, its previews and Run read them. The first
// eight are the stored model's; the rest are kept where readers that do not know them pass
// them by, and at their defaults change nothing of what a plan produces.
struct NumberingSettings {
    float m_borderPercent = 0.0f;
    std::int32_t m_placementMode = 0;
    float m_rightX = 0.0f;
    float m_centerX = 0.0f;
    float m_leftX = 0.0f;
    float m_vertY = 0.0f;
    std::int32_t m_pointSize = 0;
    LogFont m_numberFont;

    // Added to each page's position: page index i is stamped i + 1 + m_numberOffset.
    std::int32_t m_numberOffset = 0;
    NumberAlign m_numberAlign = NumberAlign::Left;
    // Output files named after the stamped number instead of the page's position.
    bool m_namesByNumber = false;
    PageFormats m_formats = PageFormats::Grey;

    Binding m_binding = Binding::Right;
    // A second, small vertical number at the spine edge of every page with a file (隠しノンブル).
    bool m_hidden = false;
    std::int32_t m_hiddenSize = 50; // tenths of a point
    float m_hiddenGutter = 3.0f;    // mm from the spine edge of the page to the digits
    float m_hiddenY = 50.0f;        // percent of the height, the digits' vertical centre
    Knockout m_knockout = Knockout::Never;

    // The finished page (仕上がり) in mm; 0 x 0 for none, where positions are of the whole
    // image as they always were. With one, positions and the hidden number's gutter are
    // measured on the trimmed page, which starts m_bleed mm in from the image's top-left.
    float m_trimWidth = 0.0f;
    float m_trimHeight = 0.0f;
    float m_bleed = 0.0f;      // mm of bleed (塗り足し) on every side beyond the trim
    float m_safeMargin = 5.0f; // mm a visible number keeps in from the trim
    BindingStyle m_bindingStyle = BindingStyle::Perfect;
    std::int32_t m_minDpi = 0;       // of grey and colour pages; 0: not checked
    std::int32_t m_minBitmapDpi = 0; // of one-bit pages; 0: not checked

    bool HasTrim() const { return m_trimWidth > 0.0f && m_trimHeight > 0.0f; }
    // Whether any of the trim and preflight settings differs from its default.
    bool HasTrimSettings() const
    {
        return m_trimWidth != 0.0f || m_trimHeight != 0.0f || m_bleed != 0.0f || m_safeMargin != 5.0f ||
               m_bindingStyle != BindingStyle::Perfect || m_minDpi != 0 || m_minBitmapDpi != 0;
    }

    // Whether any of the binding, hidden-number and knockout settings differs from its default.
    bool HasHiddenSettings() const
    {
        return m_binding != Binding::Right || m_hidden || m_hiddenSize != 50 || m_hiddenGutter != 3.0f ||
               m_hiddenY != 50.0f || m_knockout != Knockout::Never;
    }
    // Whether any of the added settings differs from its default.
    bool HasAddedSettings() const
    {
        return m_numberOffset != 0 || m_numberAlign != NumberAlign::Left || m_namesByNumber ||
               m_formats != PageFormats::Grey || HasHiddenSettings() || HasTrimSettings();
    }
};

// The alignment that applies to page index row: Outside resolved by the placement mode.
NumberAlign AlignmentOf(const NumberingSettings& settings, int row);

// The names of the alignments as the settings file, the CLI and JSON write them.
const char* AlignName(NumberAlign align);
std::optional<NumberAlign> AlignFromName(const char* name);

// The names of the format choices as the settings file, the CLI and JSON write them: "grey", "all".
const char* FormatsName(PageFormats formats);
std::optional<PageFormats> FormatsFromName(const char* name);
const char* BindingName(Binding binding);
std::optional<Binding> BindingFromName(const char* name);
const char* KnockoutName(Knockout knockout);
std::optional<Knockout> KnockoutFromName(const char* name);
// "perfect", "saddle".
const char* BindingStyleName(BindingStyle style);
std::optional<BindingStyle> BindingStyleFromName(const char* name);
