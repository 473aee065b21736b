// SPDX-License-Identifier: MIT
#include "settings/EditSettings.h"

#include "framework/Host.h"

bool EditFont(Host& host, NumberingSettings& settings)
{
    LogFont font = settings.m_numberFont;
    int pointSizeTenths = 0;
    if (!host.FontDialog(font, pointSizeTenths))
        return false;
    // The plan file holds the face name in 31 Shift-JIS bytes; a longer name from the dialog
    // is cut on a character boundary here rather than refused when saving.
    font.SetFaceName(font.lfFaceName);
    settings.m_numberFont = font;
    settings.m_pointSize = pointSizeTenths;
    return true;
}
