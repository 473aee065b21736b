// SPDX-License-Identifier: MIT
#include "app/CAboutDlg.h"

CAboutDlg::CAboutDlg()
    : CDialog({100,
               "ﾊﾞｰｼﾞｮﾝ情報(Foliotag)",
               217,
               55,
               {{ControlKind::Icon, IDC_STATIC, "", 11, 17, 20, 20, {}},
                {ControlKind::Static, IDC_STATIC, "FolioTagger Version 1.0", 40, 10, 119, 8, {}},
                {ControlKind::DefPushButton, IDOK, "OK", 178, 7, 32, 14, {}}}})
{
}
