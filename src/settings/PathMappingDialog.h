// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Dialog.h"

#include <string>
#include <utility>
#include <vector>

class Host;

// 設定 → パスの対応…: the user's mappings as a table, one a row: the Windows prefix (edit
// kPrefixId + row), the folder here (edit kFolderId + row) and 参照… (kBrowseId + row), which
// chooses the folder; the file they are kept in (static 1001) and the system's mappings, which it
// does not change (static 1002). OK refuses a row that is no mapping, naming its number and what
// is wrong; a row with a prefix and no folder is left out.
class CPathMappingDlg : public CDialog {
public:
    static constexpr int kFileId = 1001;
    static constexpr int kSystemId = 1002;
    static constexpr int kPrefixId = 1100;
    static constexpr int kFolderId = 1200;
    static constexpr int kBrowseId = 1300;
    static constexpr int kRows = 8;

    CPathMappingDlg();
    void DoDataExchange(CDataExchange& dx) override;
    void OnCommand(int id, DialogControls& controls, Host& host) override;

    // Prefix and folder of each row, kRows of them.
    std::vector<std::pair<std::string, std::string>> m_rows;
    std::string m_file;
    std::string m_system;
};

// Runs the dialog over the user's file of mappings, its first rows the prefixes in needed that
// no mapping of the file has (their folders empty), then the file's mappings; on OK writes what
// changed into the file as `foliotag paths add` and `remove` do, every other line kept. Returns
// whether it was written. Throws CException naming the file when it cannot be read or written;
// the file is then as it was.
bool EditPathMappings(Host& host, const std::vector<std::string>& needed = {});
