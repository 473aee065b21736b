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

    // Whether any of the added settings differs from its default.
    bool HasAddedSettings() const
    {
        return m_numberOffset != 0 || m_numberAlign != NumberAlign::Left || m_namesByNumber;
    }
};

// The alignment that applies to page index row: Outside resolved by the placement mode.
NumberAlign AlignmentOf(const NumberingSettings& settings, int row);

// The names of the alignments as the settings file, the CLI and JSON write them.
const char* AlignName(NumberAlign align);
std::optional<NumberAlign> AlignFromName(const char* name);
