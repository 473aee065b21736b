// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Dialog.h"

// The About box, dialog 100: the program icon, its name and version, OK.
class CAboutDlg : public CDialog {
public:
    CAboutDlg();
};
