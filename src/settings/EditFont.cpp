// SPDX-License-Identifier: MIT
#include "framework/Host.h"
#include "plan/CFoliotagDoc.h"

void CFoliotagDoc::EditFont()
{
    LogFont font = m_numbering.m_numberFont;
    int pointSizeTenths = 0;
    if (!GetHost().FontDialog(font, pointSizeTenths))
        return;
    // The plan file holds the face name in 31 Shift-JIS bytes; a longer name from the dialog
    // is cut on a character boundary here rather than refused when saving.
    font.SetFaceName(font.lfFaceName);
    m_numbering.m_numberFont = font;
    m_numbering.m_pointSize = pointSizeTenths;
    SetModifiedFlag(true);
}
