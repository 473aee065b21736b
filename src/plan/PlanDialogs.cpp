// SPDX-License-Identifier: MIT
#include "plan/PlanDialogs.h"

#include "framework/Cp932.h"

// Lays out three small dialogs and moves the value of each between its edit control and a member.
// A caller sets the member, runs the dialog and reads the member back after OK. DoDataExchange
// serves both directions, and the number dialogs transfer first and then check the range of what
// was transferred.
CPageCountDlg::CPageCountDlg()
    : CDialog({130,
               "新規作成",
               187,
               93,
               {{ControlKind::DefPushButton, IDOK, "OK", 130, 7, 50, 14, {}},
                {ControlKind::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 130, 29, 50, 14, {}},
                {ControlKind::Static, IDC_STATIC, "表紙を含んだページ数", 8, 9, 117, 12, {}},
                {ControlKind::Edit, kEditId, "", 7, 22, 90, 13, {}}}})
{
}

void CPageCountDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, kEditId, m_pageTotal);
    // SetUpPages labels the first two and last two pages, so 4 is the fewest that keeps them
    // apart.
    DDV_MinMaxUInt(dx, m_pageTotal, 4, 999);
}

CCommentDlg::CCommentDlg()
    : CDialog({131,
               "コメント記入",
               187,
               39,
               {{ControlKind::DefPushButton, IDOK, "OK", 75, 20, 50, 14, {}},
                {ControlKind::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 130, 20, 50, 14, {}},
                {ControlKind::Edit, kEditId, "", 5, 4, 175, 13, {}}}})
{
}

void CCommentDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, kEditId, m_text);
    // Taken as the plan can hold it: a twin that would read back as the other member is
    // stored as that member, so the text shown is the text saved.
    if (dx.m_bSaveAndValidate)
        m_text = ReadBackForm(m_text);
}

CRowNumberDlg::CRowNumberDlg()
    : CDialog({132,
               "行番号入力",
               135,
               63,
               {{ControlKind::DefPushButton, IDOK, "OK", 7, 41, 50, 14, {}},
                {ControlKind::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 78, 42, 50, 14, {}},
                {ControlKind::Static, IDC_STATIC, "編集対象の行番号を入力してください", 7, 7, 121, 13, {}},
                {ControlKind::Edit, kEditId, "", 7, 21, 121, 16, {}}}})
{
}

void CRowNumberDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, kEditId, m_rowNumber);
    // The limit is fixed, not the plan's page count: in a plan of 36 pages 40 passes here, so the
    // caller still has to compare it with the plan.
    DDV_MinMaxUInt(dx, m_rowNumber, 1, 999);
}
