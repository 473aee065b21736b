// SPDX-License-Identifier: MIT
#include "numbering/RunDialogs.h"

#include "framework/Cp932.h"
#include "framework/Host.h"
#include "numbering/OutputName.h"
#include "plan/CFoliotagDoc.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The dialog as data, in dialog units: its id, caption and size, then each control with its id,
// text and rectangle, one a line; the host lays it out from these numbers.
// clang-format off
CRunDlg::CRunDlg()
    : CDialog({134, "実行", 187, 93,
               {{ControlKind::DefPushButton, IDOK, "OK", 7, 72, 50, 14, {}},
                {ControlKind::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 130, 72, 50, 14, {}},
                {ControlKind::Edit, kFolderId, "", 7, 19, 147, 16, {}},
                {ControlKind::Static, IDC_STATIC, "出力先フォルダ名", 7, 7, 149, 10, {}},
                {ControlKind::PushButton, kBrowseId, "参照", 157, 19, 23, 17, {}},
                {ControlKind::Static, IDC_STATIC, "ファイル名プレフィックス", 7, 39, 71, 10, {}},
                {ControlKind::Edit, kPrefixId, "", 7, 50, 71, 17, {}}}})
{
}
// clang-format on

void CRunDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, kFolderId, m_folder);
    // What would write every page somewhere else than into the folder is refused at OK.
    if (dx.m_bSaveAndValidate && FolderFault(m_folder) != OutputNameFault::None)
        dx.Fail(OutputNameMessage(FolderFault(m_folder)));
    DDX_Text(dx, kPrefixId, m_prefix);
    if (dx.m_bSaveAndValidate && PrefixFault(m_prefix) != OutputNameFault::None)
        dx.Fail(OutputNameMessage(PrefixFault(m_prefix)));
    // The prefix makes the output names; it is taken as the plan can hold it, so the names stay
    // the same from run to run. The folder is a folder on disk and is taken as it is.
    if (dx.m_bSaveAndValidate)
        m_prefix = ReadBackForm(m_prefix);
}

void CRunDlg::OnCommand(int id, DialogControls& controls, Host& host)
{
    if (id == kBrowseId)
        OnBrowse(controls, host);
}

void CRunDlg::OnBrowse(DialogControls& controls, Host& host)
{
    // The chooser starts at the folder in the field.
    std::string path = controls.GetText(kFolderId);
    if (!host.BrowseForFolder(kBrowseTitle, path))
        return;
    controls.SetText(kFolderId, path);
    m_folder = path;
}

// The dialog as data, in dialog units: its id, caption and size, then each control with its id,
// text and rectangle, one a line; the host lays it out from these numbers.
// clang-format off
CProgressDlg::CProgressDlg()
    : CDialog({140, "処理中…", 187, 93,
               {{ControlKind::Static, IDC_STATIC, "処理中のファイル", 7, 7, 55, 10, {}},
                {ControlKind::SunkenStatic, kSourceId, "", 7, 19, 173, 11, {}},
                {ControlKind::Static, IDC_STATIC, "↓", 18, 33, 8, 8, {}},
                {ControlKind::SunkenStatic, kDestinationId, "", 7, 46, 173, 11, {}},
                {ControlKind::ProgressBar, kProgressId, "", 7, 69, 173, 17, {}}}})
{
}
// clang-format on

void CProgressDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, kSourceId, m_sourceText);
    DDX_Text(dx, kDestinationId, m_destinationText);
    DDX_Progress(dx, kProgressId, m_position, m_total);
}

std::string RunDialogFolder(const CFoliotagDoc& doc)
{
    struct stat st {};
    if (!doc.m_outputFolder.empty() && ::stat(doc.m_outputFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return doc.m_outputFolder;
    const std::string& plan = doc.GetPathName();
    const auto slash = plan.rfind('/');
    if (slash != std::string::npos)
        return slash == 0 ? "/" : plan.substr(0, slash);
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        return user->pw_dir;
    return doc.m_outputFolder;
}
