// SPDX-License-Identifier: MIT
// The page list's commands: how each chooses its row, which document operation it calls, and
// what the list does afterwards. The command table (app/CommandTable.cpp) sends them.
#include "framework/Host.h"
#include "numbering/DesktopRun.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"
#include "plan/Relink.h"
#include "settings/SettingsPath.h"
#include "ui/CFoliotagView.h"
#include "ui/ModalRunner.h"
#include "ui/PagePreview.h"
#include "ui/PlanPrinter.h"
#include "ui/PlanUndo.h"
#include "ui/SpreadPreview.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

// Carries out the page list's commands: settle on a row, run a document operation inside
// RecordEdit, and select the row again if the plan changed. Commands for a single row pass through
// RowCommand, which takes the first selected row or, with none selected, asks for a number here.
// Operations report an EditResult, and only Changed leads to a new selection. Commands on the
// whole plan skip the choice of row, and those that run, export or print call their operation
// without RecordEdit.
std::optional<int> CFoliotagView::PromptForRow()
{
    unsigned shown = 0;
    for (;;) {
        CRowNumberDlg dialog;
        dialog.m_rowNumber = shown;
        if (m_document.GetHost().DoModal(dialog) != IDOK)
            return std::nullopt;
        // The user counts from 1 and the list from 0, so 5 becomes row 4. Widening comes before
        // the subtraction and the range test, so a huge number cannot wrap into a valid row.
        const long long row = static_cast<long long>(dialog.m_rowNumber) - 1;
        const int count = GetItemCount();
        // With 12 rows, 15 gives 14, which is above 11, so the dialog opens again showing 12.
        if (row > count - 1) {
            shown = static_cast<unsigned>(count);
            continue;
        }
        return static_cast<int>(row);
    }
}

// Runs operation on one row under the undo name text. Cancelling the prompt returns before
// RecordEdit is reached.
void CFoliotagView::RowCommand(const QString& text, const std::function<EditResult(int)>& operation)
{
    int row = FindFirstSelectedRow();
    if (row == -1) {
        const auto prompted = PromptForRow();
        if (!prompted)
            return;
        row = *prompted;
    }
    // The plan's change signal has rebuilt the rows; the row worked on is the one selected.
    EditResult result = EditResult::Cancelled;
    RecordEdit(m_undo, text, [&] { result = operation(row); });
    if (result != EditResult::Changed)
        return;
    // Also needed when the row came from the prompt, as nothing was selected then.
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CFoliotagView::OnSpecifySourceFile()
{
    RowCommand(QStringLiteral("元ファイル指定"), [this](int row) { return m_document.AssignSourceFiles(row); });
}
void CFoliotagView::OnWriteComment()
{
    RowCommand(QStringLiteral("コメント記入"), [this](int row) { return m_document.EditComment(row); });
}

// Quotes whichever of source path and comment is set. A page with neither gives true unasked, so
// OnClearRow still calls ClearRow.
bool CFoliotagView::ConfirmClear(int row)
{
    const PageRecord& page = *m_document.m_pages[static_cast<std::size_t>(row)];
    if (page.m_sourcePath.empty() && page.m_comment.empty())
        return true;
    std::string question = "ページ " + std::to_string(row + 1) + " の元ファイルとコメントを消去しますか？";
    if (!page.m_sourcePath.empty())
        question += "\n 元ファイル＝" + page.m_sourcePath;
    if (!page.m_comment.empty())
        question += "\n コメント＝" + page.m_comment;
    question += "\n（元に戻す で取り消せます）";
    return m_document.GetHost().AskYesNo(question);
}

void CFoliotagView::OnClearRow()
{
    // A refusal becomes Cancelled, which makes RowCommand leave the selection alone.
    RowCommand(QStringLiteral("クリア"),
               [this](int row) { return ConfirmClear(row) ? m_document.ClearRow(row) : EditResult::Cancelled; });
}

void CFoliotagView::OnRun()
{
    RunNumbering(m_document);
    m_document.UpdateAllViews(nullptr, 0, nullptr);
}

// Chooses its row as RowCommand does, but records no edit.
void CFoliotagView::OnPreview()
{
    int row = FindFirstSelectedRow();
    if (row == -1) {
        const auto prompted = PromptForRow();
        if (!prompted)
            return;
        row = *prompted;
    }
    ShowPagePreview(m_document, row, window());
}

void CFoliotagView::OnSpreadPreview()
{
    // Opens at the selected row's spread, else at the first.
    ShowSpreadPreview(m_document, std::max(FindFirstSelectedRow(), 0), window(), m_undo);
}

void CFoliotagView::OnFont()
{
    RecordEdit(m_undo, QStringLiteral("フォント"), [this] { m_document.EditFont(); });
}
void CFoliotagView::OnPosition()
{
    RecordEdit(m_undo, QStringLiteral("位置"), [this] { m_document.EditPlacement(); });
}
void CFoliotagView::OnExportSettings()
{
    m_document.ExportSettings();
}

// The file is chosen before RecordEdit starts, so a cancelled dialog or an empty choice records
// nothing.
void CFoliotagView::OnLoadSettings()
{
    FileDialogOptions options;
    options.open = true;
    // Settings files have always been offered as Vozoru files.
    options.filter = "Vozoru Files|*.non||";
    std::vector<std::string> chosen;
    if (!m_document.GetHost().FileDialog(options, chosen) || chosen.empty())
        return;
    RecordEdit(m_undo, QStringLiteral("設定の読み込み"),
               [&] { m_document.LoadSettingsAndTell(WithSettingsExtension(chosen.front())); });
}

void CFoliotagView::OnFilePrint()
{
    QPrinter& printer = Printer();
    // The dialog puts the user's choices into this printer, so PrintPlan has to wait until it is
    // accepted.
    QPrintDialog dialog(&printer, window());
    dialog.setWindowTitle(QStringLiteral("印刷"));
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    PrintPlan(m_document, PlanTitle(), printer);
}

void CFoliotagView::OnFilePrintDirect()
{
    PrintPlan(m_document, PlanTitle(), Printer());
}

void CFoliotagView::OnFilePrintPreview()
{
    QPrintPreviewDialog dialog(&Printer(), window());
    dialog.setWindowTitle(QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ - %1").arg(PlanTitle()));
    // The dialog emits paintRequested whenever it needs its pages, so the plan is drawn anew each
    // time. The connection must exist before ExecModal starts the dialog's event loop.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintPlan(m_document, PlanTitle(), *printer); });
    ExecModal(dialog);
}

void CFoliotagView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Stays 0 unless the hit test sets it, and 0 starts no command.
    int column = 0;
    HitTestColumn(event->position().toPoint(), &column);
    if (column == 2)
        OnWriteComment();
    else if (column == 3)
        OnSpecifySourceFile();
    CListViewEx::mouseDoubleClickEvent(event);
}

void CFoliotagView::OnToggleUnnumbered()
{
    RowCommand(QStringLiteral("ノンブルなし"), [this](int row) { return m_document.ToggleUnnumbered(row); });
}

void CFoliotagView::OnUnnumberCovers()
{
    // Read before the edit, because a change rebuilds the rows. With no selection it is -1 and
    // nothing is selected afterwards.
    const int row = FindFirstSelectedRow();
    EditResult result = EditResult::Cancelled;
    RecordEdit(m_undo, QStringLiteral("表紙をノンブルなしに"), [&] { result = m_document.UnnumberCovers(); });
    if (result != EditResult::Changed)
        return;
    if (row >= 0)
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CFoliotagView::OnRelink()
{
    RecordEdit(m_undo, QStringLiteral("リンクの再設定"), [this] { RelinkMissingSources(m_document); });
}

QMenu* CFoliotagView::RowMenu(int row)
{
    auto* menu = new QMenu(this);
    QAction* unnumbered = menu->addAction(QStringLiteral("ノンブルなし(&B)"));
    unnumbered->setCheckable(true);
    // The row test comes first, so that -1 is never used as an index.
    unnumbered->setChecked(row >= 0 && m_document.m_pages[static_cast<std::size_t>(row)]->m_unnumbered != 0);
    unnumbered->setEnabled(row >= 0);
    // The action works on the row selected when it is triggered, not on the row given to RowMenu.
    connect(unnumbered, &QAction::triggered, this, [this] { OnToggleUnnumbered(); });
    QAction* covers = menu->addAction(QStringLiteral("表紙をノンブルなしに(&H)"));
    covers->setEnabled(m_document.m_pageCount >= 4);
    connect(covers, &QAction::triggered, this, [this] { OnUnnumberCovers(); });
    return menu;
}

void CFoliotagView::contextMenuEvent(QContextMenuEvent* event)
{
    // The page under the pointer becomes the selected one, as a click would make it.
    const QModelIndex at = indexAt(event->pos());
    if (at.isValid())
        SetItemState(at.row(), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    QMenu* menu = RowMenu(FindFirstSelectedRow());
    // popup returns while the menu is still open, so the menu cannot be a local object and deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
