// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Dialog.h"

#include <cstdint>
#include <string>

// The page-number position: the distribution (combo 1008, entry index = 1 - mode), the
// vertical, left, centre and right positions and the border width, all in percent and stored
// as typed, without a range check; then where the numbers start and how a number stands
// against its anchor; the binding, the hidden number (隠しノンブル: shown or not, its size in
// points, its distance from the spine in mm, its vertical centre in percent), the knockout and
// whether pages beyond grey are numbered; the trim (仕上がり) with its bleed, on which the
// positions are then measured, the binding style and the safe margin the preflight keeps.
class CPlacementDlg : public CDialog {
public:
    static constexpr int kVertId = 1004;
    static constexpr int kLeftId = 1005;
    static constexpr int kRightId = 1006;
    static constexpr int kCenterId = 1007;
    static constexpr int kModeId = 1008;
    static constexpr int kBorderId = 1009;
    static constexpr int kStartPageId = 1010;
    static constexpr int kStartNumberId = 1011;
    static constexpr int kAlignId = 1012;
    static constexpr int kBindingId = 1013;
    static constexpr int kHiddenId = 1014;
    static constexpr int kHiddenSizeId = 1015;
    static constexpr int kHiddenGutterId = 1016;
    static constexpr int kHiddenYId = 1017;
    static constexpr int kKnockoutId = 1018;
    static constexpr int kFormatsId = 1019;
    static constexpr int kTrimId = 1020;
    static constexpr int kBleedId = 1021;
    static constexpr int kBindingStyleId = 1022;
    static constexpr int kSafeMarginId = 1023;
    static constexpr int kSpineWarningId = 1024;

    CPlacementDlg();
    void DoDataExchange(CDataExchange& dx) override;
    // The fields from the members, then the entry of the mode selected (none for a mode
    // other than 1, 0 or -1).
    void OnInitDialog(DialogControls& controls) override;
    // The mode from the entry selected (2 when none is), then the fields into the members.
    std::optional<ExchangeFailure> OnOK(DialogControls& controls) override;
    // Static 1024 warns while the distribution and the binding put the visible numbers of
    // every page at its spine edge.
    void OnSelChange(int id, DialogControls& controls) override;

    std::int32_t m_placementMode = 0; // set by the caller before the dialog runs
    float m_rightX = 0.0f;
    float m_leftX = 0.0f;
    float m_centerX = 0.0f;
    float m_borderPercent = 0.0f;
    float m_vertY = 0.0f;
    // The number m_startNumber stands on page m_startPage (both from 1); the alignment is the
    // entry index of combo 1012 (NumberAlign), left when none is selected.
    unsigned m_startPage = 1;
    unsigned m_startNumber = 1;
    unsigned m_pageCount = 999; // the highest start page accepted
    std::int32_t m_numberAlign = 0;
    // Entry indexes of combos 1013 (Binding), 1014 (0 off, 1 on) and 1018 (Knockout); the first
    // entry when none is selected.
    std::int32_t m_binding = 0;
    std::int32_t m_hidden = 0;
    float m_hiddenSize = 5.0f;
    float m_hiddenGutter = 3.0f;
    float m_hiddenY = 50.0f;
    std::int32_t m_knockout = 0;
    // Check box 1019: every format that can be rewritten in place is numbered, not only grey.
    bool m_allFormats = false;
    // The trim as typed: a size's name or WxH in mm (TrimFromName), empty for none; a text that
    // is no size keeps the dialog open. Then the bleed and the safe margin in mm, and the entry
    // index of combo 1022 (BindingStyle).
    std::string m_trim;
    float m_bleed = 0.0f;
    float m_safeMargin = 5.0f;
    std::int32_t m_bindingStyle = 0;
};

// Whether the distribution (placement mode) and the binding (entry of combo 1013) put every
// visible number at its page's spine edge: odd pages' numbers on their left while bound on the
// left, or on their right while bound on the right.
bool NumbersAtTheSpine(std::int32_t placementMode, std::int32_t binding);
