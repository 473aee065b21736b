// SPDX-License-Identifier: MIT
#include "settings/PathMappingDialog.h"

#include "framework/Host.h"
#include "settings/PathMappingFile.h"

#include <algorithm>

// The dialog as data, in dialog units: its id, caption and size, then each control with its id,
// text and rectangle, one a line; the host lays it out from these numbers.
// clang-format off
CPathMappingDlg::CPathMappingDlg()
    : CDialog({150, "パスの対応", 300, 205,
               {{ControlKind::Static, IDC_STATIC, "Windows のパスと、それがこのコンピューターで見つかるフォルダーを 1 行に 1 つ書いてください。例：C:\\jobs = /srv/jobs　\\\\nas\\prepress = /mnt/prepress（# で始まる行はコメント）", 7, 7, 286, 20, {}},
                {ControlKind::MultiLineEdit, kTextId, "", 7, 30, 286, 104, {}},
                {ControlKind::Static, IDC_STATIC, "保存先", 7, 140, 40, 10, {}},
                {ControlKind::SunkenStatic, kFileId, "", 50, 139, 243, 11, {}},
                {ControlKind::Static, IDC_STATIC, "システム全体の対応（この画面では変わりません）", 7, 155, 286, 10, {}},
                {ControlKind::Static, kSystemId, "", 7, 166, 286, 15, {}},
                {ControlKind::DefPushButton, IDOK, "OK", 190, 184, 50, 14, {}},
                {ControlKind::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 243, 184, 50, 14, {}}}})
{
}
// clang-format on

void CPathMappingDlg::DoDataExchange(CDataExchange& dx)
{
    // The file and the system's mappings are only shown: a field cut to fit would not read back.
    if (!dx.m_bSaveAndValidate) {
        dx.m_controls.SetText(kFileId, m_file);
        dx.m_controls.SetText(kSystemId, m_system);
    }
    DDX_Text(dx, kTextId, m_text);
    if (dx.m_bSaveAndValidate) {
        LoadedMappings loaded;
        ReadPathMappingText(m_file, m_text, loaded);
        if (!loaded.japaneseFaults.empty()) {
            std::string message;
            for (const std::string& fault : loaded.japaneseFaults)
                message += fault + "\n";
            dx.Fail(message + "直すか、その行を消してください。");
        }
    }
}

bool EditPathMappings(Host& host)
{
    CPathMappingDlg dialog;
    dialog.m_file = UserPathMappingFile();
    // The field shows lines ended by line feeds alone.
    const std::string stored = PathMappingFileText(dialog.m_file);
    dialog.m_text = stored;
    std::erase(dialog.m_text, '\r');
    LoadedMappings system;
    for (const std::string& file : SystemPathMappingFiles())
        ReadPathMappingFile(file, system);
    for (const PathMapping& mapping : system.mappings)
        dialog.m_system += (dialog.m_system.empty() ? "" : "　") + PathMappingText(mapping);
    if (dialog.m_system.empty())
        dialog.m_system = "なし";
    const std::string shown = dialog.m_text;
    if (host.DoModal(dialog) != IDOK || dialog.m_text == shown)
        return false;
    std::string text = dialog.m_text;
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    WritePathMappingFile(dialog.m_file, text);
    return true;
}
