// SPDX-License-Identifier: MIT
#include "framework/Host.h"
#include "plan/CFoliotagDoc.h"
#include "settings/PlacementDialog.h"

void CFoliotagDoc::EditPlacement()
{
    CPlacementDlg dialog;
    dialog.m_rightX = m_numbering.m_rightX;
    dialog.m_centerX = m_numbering.m_centerX;
    dialog.m_vertY = m_numbering.m_vertY;
    dialog.m_borderPercent = m_numbering.m_borderPercent;
    dialog.m_leftX = m_numbering.m_leftX;
    dialog.m_placementMode = m_numbering.m_placementMode;
    if (GetHost().DoModal(dialog) != IDOK)
        return;
    m_numbering.m_rightX = dialog.m_rightX;
    m_numbering.m_centerX = dialog.m_centerX;
    m_numbering.m_vertY = dialog.m_vertY;
    m_numbering.m_borderPercent = dialog.m_borderPercent;
    m_numbering.m_leftX = dialog.m_leftX;
    m_numbering.m_placementMode = dialog.m_placementMode;
    SetModifiedFlag(true);
}
