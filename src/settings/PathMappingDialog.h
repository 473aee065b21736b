// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Dialog.h"

#include <string>

class Host;

// 設定 → パスの対応…: the user's file of path mappings edited as its text (edit 1000, one mapping
// a line), the file it is kept in (static 1001) and the system's mappings, which it does not
// change (static 1002). OK refuses a line that is no mapping, naming its number and what is wrong.
class CPathMappingDlg : public CDialog {
public:
    static constexpr int kTextId = 1000;
    static constexpr int kFileId = 1001;
    static constexpr int kSystemId = 1002;

    CPathMappingDlg();
    void DoDataExchange(CDataExchange& dx) override;

    std::string m_text;
    std::string m_file;
    std::string m_system;
};

// Runs the dialog over the user's file of mappings and, on OK with a changed text, writes the
// file. Returns whether it was written. Throws CException naming the file when it cannot be read
// or written; the file is then as it was.
bool EditPathMappings(Host& host);
