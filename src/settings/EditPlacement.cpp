// SPDX-License-Identifier: MIT
#include "framework/Host.h"
#include "plan/CFoliotagDoc.h"
#include "settings/PlacementDialog.h"

#include <algorithm>
#include <climits>

void CFoliotagDoc::EditPlacement()
{
    CPlacementDlg dialog;
    dialog.m_rightX = m_numbering.m_rightX;
    dialog.m_centerX = m_numbering.m_centerX;
    dialog.m_vertY = m_numbering.m_vertY;
    dialog.m_borderPercent = m_numbering.m_borderPercent;
    dialog.m_leftX = m_numbering.m_leftX;
    dialog.m_placementMode = m_numbering.m_placementMode;
    // The first page that carries a number of 1 or more, with that number.
    const long long firstPage = std::max(1ll, 1ll - m_numbering.m_numberOffset);
    dialog.m_startPage = static_cast<unsigned>(std::min<long long>(firstPage, UINT_MAX));
    dialog.m_startNumber =
        static_cast<unsigned>(std::clamp<long long>(firstPage + m_numbering.m_numberOffset, 1, UINT_MAX));
    dialog.m_pageCount = std::max(m_pageCount, 1u);
    dialog.m_numberAlign = static_cast<std::int32_t>(m_numbering.m_numberAlign);
    if (GetHost().DoModal(dialog) != IDOK)
        return;
    m_numbering.m_rightX = dialog.m_rightX;
    m_numbering.m_centerX = dialog.m_centerX;
    m_numbering.m_vertY = dialog.m_vertY;
    m_numbering.m_borderPercent = dialog.m_borderPercent;
    m_numbering.m_leftX = dialog.m_leftX;
    m_numbering.m_placementMode = dialog.m_placementMode;
    m_numbering.m_numberOffset = static_cast<std::int32_t>(static_cast<long long>(dialog.m_startNumber) -
                                                           static_cast<long long>(dialog.m_startPage));
    m_numbering.m_numberAlign = static_cast<NumberAlign>(dialog.m_numberAlign);
    SetModifiedFlag(true);
}
