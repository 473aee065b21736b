// SPDX-License-Identifier: MIT
#include "settings/PathMappingDialog.h"

#include "framework/Host.h"
#include "settings/PathMappingFile.h"

#include <algorithm>

namespace {

// The dialog as data, in dialog units: its id, caption and size, then each control with its id,
// text and rectangle, one a line; the rows of the table follow, one a mapping.
DialogTemplate MappingTemplate()
{
    constexpr int top = 40;
    constexpr int pitch = 17;
    // With 8 rows this is 40 + 8 * 17 = 176. The last row starts at 159 and ends at 173, and the
    // dialog is 176 + 70 = 246 high, so changing kRows moves all that follows the table.
    constexpr int below = top + CPathMappingDlg::kRows * pitch;
    // clang-format off
    DialogTemplate dialog{150, "パスの対応", 330, below + 70,
        {{ControlKind::Static, IDC_STATIC, "Windows のパス（ドライブ・フォルダー・共有）ごとに、それがこのコンピューターで見つかるフォルダーを指定してください。例：C:\\jobs → /srv/jobs　\\\\nas\\prepress → /mnt/prepress", 7, 7, 316, 20, {}},
         {ControlKind::Static, IDC_STATIC, "Windows のパス", 7, 29, 100, 10, {}},
         {ControlKind::Static, IDC_STATIC, "このコンピューターのフォルダー", 112, 29, 160, 10, {}}}};
    for (int row = 0; row < CPathMappingDlg::kRows; ++row) {
        const int y = top + row * pitch;
        // The row is added to a base id in each column. The bases lie 100 apart, so kRows must
        // stay at 100 or less for the ids to remain distinct.
        dialog.controls.push_back({ControlKind::Edit, CPathMappingDlg::kPrefixId + row, "", 7, y, 100, 14, {}});
        dialog.controls.push_back({ControlKind::Edit, CPathMappingDlg::kFolderId + row, "", 112, y, 160, 14, {}});
        dialog.controls.push_back({ControlKind::PushButton, CPathMappingDlg::kBrowseId + row, "参照...", 276, y, 47, 14, {}});
    }
    dialog.controls.insert(dialog.controls.end(),
        {{ControlKind::Static, IDC_STATIC, "保存先", 7, below + 5, 40, 10, {}},
         {ControlKind::SunkenStatic, CPathMappingDlg::kFileId, "", 50, below + 4, 273, 11, {}},
         {ControlKind::Static, IDC_STATIC, "システム全体の対応（この画面では変わりません）", 7, below + 20, 316, 10, {}},
         {ControlKind::Static, CPathMappingDlg::kSystemId, "", 7, below + 31, 316, 15, {}},
         {ControlKind::DefPushButton, IDOK, "OK", 220, below + 50, 50, 14, {}},
         {ControlKind::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 273, below + 50, 50, 14, {}}});
    // clang-format on
    return dialog;
}

// The text typed, without the blanks around it.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // A character that is not a blank is known to exist here, so the second search cannot fail.
    // With one blank on each side of "C:\jobs", first is 1 and last is 7, which gives a length of
    // 7.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

CPathMappingDlg::CPathMappingDlg() : CDialog(MappingTemplate()), m_rows(kRows) {}

// Runs in both directions: it fills the controls when m_bSaveAndValidate is false, and otherwise
// reads and checks them. Faults are gathered over all the rows and reported by a single Fail, so
// the user sees them together.
void CPathMappingDlg::DoDataExchange(CDataExchange& dx)
{
    // The file and the system's mappings are only shown: a field cut to fit would not read back.
    if (!dx.m_bSaveAndValidate) {
        dx.m_controls.SetText(kFileId, m_file);
        dx.m_controls.SetText(kSystemId, m_system);
    }
    // The loop indexes kRows entries, whatever length the caller gave the vector.
    m_rows.resize(kRows);
    std::string faults;
    for (int row = 0; row < kRows; ++row) {
        auto& [prefix, folder] = m_rows[static_cast<std::size_t>(row)];
        DDX_Text(dx, kPrefixId + row, prefix);
        DDX_Text(dx, kFolderId + row, folder);
        if (!dx.m_bSaveAndValidate)
            continue;
        // These are references into m_rows, so the trimmed text is what EditPathMappings later
        // compares and writes.
        prefix = Trimmed(prefix);
        folder = Trimmed(folder);
        if (prefix.empty() && folder.empty())
            continue;
        const std::string number = std::to_string(row + 1) + " 行目: ";
        if (prefix.empty()) {
            faults += number + "Windows のパスがありません\n";
            continue;
        }
        // A prefix alone is accepted without being parsed; EditPathMappings writes no mapping for
        // it.
        if (folder.empty())
            continue;
        MappingProblem problem;
        // The row is joined into the same form as a line of the file, so it is checked by the
        // parser that later reads it.
        if (!ParsePathMapping(prefix + " = " + folder, problem))
            faults += number + problem.japanese + "\n";
    }
    if (!faults.empty())
        dx.Fail(faults + "直すか、その行を空にしてください。");
}

void CPathMappingDlg::OnCommand(int id, DialogControls& controls, Host& host)
{
    // Browse buttons have ids 1300 to 1307, so 1303 is row 3. Any other id falls outside 0 to 7
    // and is ignored.
    const int row = id - kBrowseId;
    if (row < 0 || row >= kRows)
        return;
    // Read from the controls, because m_rows does not yet hold what was typed since the last
    // exchange.
    std::string folder = Trimmed(controls.GetText(kFolderId + row));
    const std::string prefix = Trimmed(controls.GetText(kPrefixId + row));
    const std::string title =
        prefix.empty() ? std::string("フォルダーを選んでください") : prefix + " が見つかるフォルダーを選んでください";
    if (host.BrowseForFolder(title, folder))
        controls.SetText(kFolderId + row, folder);
}

bool EditPathMappings(Host& host, const std::vector<std::string>& needed)
{
    CPathMappingDlg dialog;
    dialog.m_file = UserPathMappingFile();
    // This text is both the source of the rows and the base for the edits below, so lines the
    // dialog does not show are carried through.
    const std::string stored = PathMappingFileText(dialog.m_file);
    LoadedMappings kept;
    ReadPathMappingText(dialog.m_file, stored, kept);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const std::string& prefix : needed) {
        const auto same = [&](const PathMapping& m) { return SameWindowsPrefix(m.windowsPrefix, prefix); };
        if (std::none_of(kept.mappings.begin(), kept.mappings.end(), same))
            shown.emplace_back(prefix, "");
    }
    // Mappings past the last row stay in the file as they are.
    for (const PathMapping& mapping : kept.mappings)
        shown.emplace_back(mapping.windowsPrefix, mapping.linuxFolder);
    // The table ends up with exactly kRows rows. One needed prefix and three mappings are padded
    // with four empty rows; two needed prefixes and nine mappings are cut from 11 to 8, leaving
    // the last three mappings out.
    shown.resize(std::max<std::size_t>(shown.size(), CPathMappingDlg::kRows));
    shown.resize(CPathMappingDlg::kRows);
    dialog.m_rows = shown;
    LoadedMappings system;
    for (const std::string& file : SystemPathMappingFiles())
        ReadPathMappingFile(file, system);
    for (const PathMapping& mapping : system.mappings)
        dialog.m_system += (dialog.m_system.empty() ? "" : "　") + PathMappingText(mapping);
    if (dialog.m_system.empty())
        dialog.m_system = "なし";
    if (host.DoModal(dialog) != IDOK)
        return false;

    // Removals for the whole table come before additions. If two rows swap prefixes A and B,
    // handling row by row would write B for the first row and then delete it again when the second
    // row gives up B.
    std::string text = stored;
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const auto& [before, beforeFolder] = shown[row];
        const auto& [prefix, folder] = dialog.m_rows[row];
        // A row emptied or given another prefix takes its mapping out of the file.
        const bool wasMapping = !before.empty() && !beforeFolder.empty();
        // A row whose folder alone changed is not removed here, so that WithPathMapping can
        // replace its line in place. Rows that came from needed had no folder and so have no line
        // to take out.
        if (wasMapping && (folder.empty() || !SameWindowsPrefix(before, prefix))) {
            std::size_t removed = 0;
            text = WithoutPathMapping(text, before, removed);
        }
    }
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const auto& [prefix, folder] = dialog.m_rows[row];
        // Untouched rows are skipped, which keeps their lines as the user spelled them.
        if (prefix.empty() || folder.empty() || dialog.m_rows[row] == shown[row])
            continue;
        MappingProblem problem;
        if (const auto mapping = ParsePathMapping(prefix + " = " + folder, problem))
            text = WithPathMapping(text, *mapping);
    }
    // Confirming without an effective change leaves the file unwritten and reports false.
    if (text == stored)
        return false;
    WritePathMappingFile(dialog.m_file, text);
    return true;
}
