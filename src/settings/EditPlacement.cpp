// SPDX-License-Identifier: MIT
#include "settings/EditSettings.h"

#include "framework/Host.h"
#include "settings/PlacementDialog.h"
#include "settings/TrimSize.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Copies the numbering settings into a placement dialog, runs it, and copies the fields back only
// when it ends with IDOK, so a cancelled dialog leaves settings untouched. Several values change
// form on the way in and must be turned back the same way on the way out: enums become integers,
// tenths of a point become points, the trim size becomes a name, and the number offset becomes a
// pair of start page and start number.
bool EditPlacement(Host& host, NumberingSettings& settings, std::uint32_t pageCount)
{
    CPlacementDlg dialog;
    dialog.m_rightX = settings.m_rightX;
    dialog.m_centerX = settings.m_centerX;
    dialog.m_vertY = settings.m_vertY;
    dialog.m_borderPercent = settings.m_borderPercent;
    dialog.m_leftX = settings.m_leftX;
    dialog.m_placementMode = settings.m_placementMode;
    // The first page that carries a number of 1 or more, with that number.
    const long long firstPage = std::max(1ll, 1ll - settings.m_numberOffset);
    // With an offset of -4 the first numbered page is 1 + 4 = 5; with an offset of 10 it is page
    // 1.
    dialog.m_startPage = static_cast<unsigned>(std::min<long long>(firstPage, UINT_MAX));
    // For a negative offset the sum is 1 (5 - 4); otherwise it is 1 plus the offset, so 10 shows
    // page 1 with number 11.
    dialog.m_startNumber =
        static_cast<unsigned>(std::clamp<long long>(firstPage + settings.m_numberOffset, 1, UINT_MAX));
    // A plan without pages is shown as having one.
    dialog.m_pageCount = std::max(pageCount, 1u);
    dialog.m_numberAlign = static_cast<std::int32_t>(settings.m_numberAlign);
    dialog.m_allFormats = settings.m_formats == PageFormats::All;
    dialog.m_binding = static_cast<std::int32_t>(settings.m_binding);
    dialog.m_hidden = settings.m_hidden ? 1 : 0;
    dialog.m_hiddenSize = static_cast<float>(settings.m_hiddenSize) / 10.0f;
    dialog.m_hiddenGutter = settings.m_hiddenGutter;
    dialog.m_hiddenY = settings.m_hiddenY;
    dialog.m_knockout = static_cast<std::int32_t>(settings.m_knockout);
    dialog.m_trim = settings.HasTrim() ? TrimName(settings.m_trimWidth, settings.m_trimHeight) : std::string();
    dialog.m_bleed = settings.m_bleed;
    dialog.m_safeMargin = settings.m_safeMargin;
    dialog.m_bindingStyle = static_cast<std::int32_t>(settings.m_bindingStyle);
    if (host.DoModal(dialog) != IDOK)
        return false;
    settings.m_rightX = dialog.m_rightX;
    settings.m_centerX = dialog.m_centerX;
    settings.m_vertY = dialog.m_vertY;
    settings.m_borderPercent = dialog.m_borderPercent;
    settings.m_leftX = dialog.m_leftX;
    settings.m_placementMode = dialog.m_placementMode;
    // Only the difference is stored: page 3 with number 7 gives 4, and the dialog next opens with
    // page 1 and number 5. The subtraction is signed because a start page above the start number
    // would wrap around in unsigned arithmetic.
    settings.m_numberOffset = static_cast<std::int32_t>(static_cast<long long>(dialog.m_startNumber) -
                                                        static_cast<long long>(dialog.m_startPage));
    settings.m_numberAlign = static_cast<NumberAlign>(dialog.m_numberAlign);
    settings.m_formats = dialog.m_allFormats ? PageFormats::All : PageFormats::Grey;
    settings.m_binding = dialog.m_binding == 1 ? Binding::Left : Binding::Right;
    settings.m_hidden = dialog.m_hidden == 1;
    // Rounded, not truncated, so that a product falling just under a whole tenth does not lose
    // that tenth.
    settings.m_hiddenSize = static_cast<std::int32_t>(std::lround(dialog.m_hiddenSize * 10.0f));
    settings.m_hiddenGutter = dialog.m_hiddenGutter;
    settings.m_hiddenY = dialog.m_hiddenY;
    settings.m_knockout = static_cast<Knockout>(dialog.m_knockout);
    const TrimSize trim = TrimFromName(dialog.m_trim).value_or(TrimSize{});
    // The size shown unchanged keeps its stored values, which its name may round.
    if (dialog.m_trim != (settings.HasTrim() ? TrimName(settings.m_trimWidth, settings.m_trimHeight) : std::string())) {
        // The comparison above needs the old size still in settings, so these two fields must not
        // be written before it.
        settings.m_trimWidth = trim.width;
        settings.m_trimHeight = trim.height;
    }
    settings.m_bleed = dialog.m_bleed;
    settings.m_safeMargin = dialog.m_safeMargin;
    settings.m_bindingStyle = dialog.m_bindingStyle == 1 ? BindingStyle::Saddle : BindingStyle::Perfect;
    return true;
}
