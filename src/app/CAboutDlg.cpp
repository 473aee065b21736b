// SPDX-License-Identifier: MIT
#include "app/CAboutDlg.h"

#include "framework/Version.h"

#define FOLIOTAG_STRINGIZE(x) #x
#define FOLIOTAG_NUMBER(x) FOLIOTAG_STRINGIZE(x)

namespace {

// The box names the release by major and minor only, so every 1.0.x reads "Version 1.0".
constexpr const char* kVersionText =
    "FolioTagger Version " FOLIOTAG_NUMBER(FOLIOTAG_VERSION_MAJOR) "." FOLIOTAG_NUMBER(FOLIOTAG_VERSION_MINOR);

} // namespace

CAboutDlg::CAboutDlg()
    : CDialog({100,
               "ﾊﾞｰｼﾞｮﾝ情報(Foliotag)",
               217,
               55,
               {{ControlKind::Icon, IDC_STATIC, "", 11, 17, 20, 20, {}},
                {ControlKind::Static, IDC_STATIC, kVersionText, 40, 10, 119, 8, {}},
                {ControlKind::DefPushButton, IDOK, "OK", 178, 7, 32, 14, {}}}})
{
}
