// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Dialog.h"

#include <string>

class CFoliotagDoc;
class DialogControls;
class Host;

// The folder the run dialog opens with: the plan's output folder when it is a folder here;
// else the folder of the plan's file, or the home folder for a plan not saved yet (a stored
// default such as "c:" names no folder on this system). The plan itself is not changed.
std::string RunDialogFolder(const CFoliotagDoc& doc);

// The run dialog: the output folder (edit 1000, with a browse button 1002) and the file-name
// prefix (edit 1003), exchanged as typed. OK refuses an empty folder and a prefix that is not
// a plain name (OutputName.h), with a validation message on the field.
class CRunDlg : public CDialog {
public:
    static constexpr int kFolderId = 1000;
    static constexpr int kBrowseId = 1002;
    static constexpr int kPrefixId = 1003;
    static constexpr const char* kBrowseTitle = "出力先を指定して下さい";

    CRunDlg();
    ~CRunDlg() override = default;
    void DoDataExchange(CDataExchange& dx) override;
    void OnCommand(int id, DialogControls& controls, Host& host) override;
    // The folder browser; a chosen folder goes into edit 1000 and m_folder at once.
    void OnBrowse(DialogControls& controls, Host& host);

    std::string m_folder;
    std::string m_prefix;
};

// The modeless progress dialog of a run: the source (static 1009) and destination (static
// 1010) of the page in work, and the bar 1011 at the page in work of the pages with a file.
// It has no buttons: a run cannot be stopped from it.
class CProgressDlg : public CDialog {
public:
    static constexpr int kSourceId = 1009;
    static constexpr int kDestinationId = 1010;
    static constexpr int kProgressId = 1011;

    CProgressDlg();
    ~CProgressDlg() override = default;
    void DoDataExchange(CDataExchange& dx) override;

    std::string m_sourceText;
    std::string m_destinationText;
    int m_position = 0; // the page in work, counted among the pages with a file
    int m_total = 0;    // the pages with a file
};
