// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Dialog.h"

#include <string>

// Asks for the number of pages of a new plan (4 to 999).
class CPageCountDlg : public CDialog {
public:
    static constexpr int kEditId = 1000;
    CPageCountDlg();
    void DoDataExchange(CDataExchange& dx) override;
    unsigned m_pageTotal = 0;
};

// Edits one page's comment; the edit takes the focus as soon as the dialog shows.
class CCommentDlg : public CDialog {
public:
    static constexpr int kEditId = 1000;
    CCommentDlg();
    void DoDataExchange(CDataExchange& dx) override;
    int InitialFocus() const override { return kEditId; }
    std::string m_text;
};

// Asks for a row number (1 to 999) when a row command finds no selected row.
class CRowNumberDlg : public CDialog {
public:
    static constexpr int kEditId = 1001;
    CRowNumberDlg();
    void DoDataExchange(CDataExchange& dx) override;
    unsigned m_rowNumber = 0;
};
