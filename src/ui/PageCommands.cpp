// SPDX-License-Identifier: MIT
// The page list's message map: how each command chooses its row, which document operation it
// calls, and what the list does afterwards.
#include "framework/Host.h"
#include "numbering/DesktopRun.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"
#include "plan/Relink.h"
#include "settings/SettingsPath.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"
#include "ui/ModalRunner.h"
#include "ui/PagePreview.h"
#include "ui/PlanPrinter.h"
#include "ui/SpreadPreview.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

// Maps command ids to the handlers of the page list and runs them. A command on a row takes the
// first selected row or asks for a number, calls the document, and on a change updates the views
// and selects that row again. The double click and the row menu end in the same handlers as the
// ids, and the three print commands all draw through PrintPlan. Handlers that can change the
// list's content refresh the views themselves.
bool CFoliotagView::OnCmdMsg(int id, bool execute)
{
    void (CFoliotagView::*handler)() = nullptr;
    switch (id) {
    case ID_SPECIFY_SOURCE_FILE:
        handler = &CFoliotagView::OnSpecifySourceFile;
        break;
    case ID_WRITE_COMMENT:
        handler = &CFoliotagView::OnWriteComment;
        break;
    case ID_EDIT_CLEAR:
        handler = &CFoliotagView::OnClearRow;
        break;
    case ID_RUN:
        handler = &CFoliotagView::OnRun;
        break;
    case ID_PREVIEW:
        handler = &CFoliotagView::OnPreview;
        break;
    case ID_SPREAD_PREVIEW:
        handler = &CFoliotagView::OnSpreadPreview;
        break;
    case ID_FONT:
        handler = &CFoliotagView::OnFont;
        break;
    case ID_POSITION:
        handler = &CFoliotagView::OnPosition;
        break;
    case ID_LOAD_SETTINGS:
        handler = &CFoliotagView::OnLoadSettings;
        break;
    case ID_EXPORT_SETTINGS:
        handler = &CFoliotagView::OnExportSettings;
        break;
    case ID_FILE_PRINT:
        handler = &CFoliotagView::OnFilePrint;
        break;
    case ID_FILE_PRINT_DIRECT:
        handler = &CFoliotagView::OnFilePrintDirect;
        break;
    case ID_FILE_PRINT_PREVIEW:
        handler = &CFoliotagView::OnFilePrintPreview;
        break;
    case ID_UNNUMBERED:
        handler = &CFoliotagView::OnToggleUnnumbered;
        break;
    case ID_UNNUMBER_COVERS:
        handler = &CFoliotagView::OnUnnumberCovers;
        break;
    case ID_RELINK:
        handler = &CFoliotagView::OnRelink;
        break;
    default:
        return false;
    }
    // With execute false the caller only learns that the id is handled here; nothing runs.
    if (execute)
        (this->*handler)();
    return true;
}

// Asks for a row number counted from 1 and returns the index counted from 0, or nothing when the
// dialog is left without IDOK.
std::optional<int> CFoliotagView::PromptForRow()
{
    unsigned shown = 0;
    for (;;) {
        CRowNumberDlg dialog;
        dialog.m_rowNumber = shown;
        if (m_document.GetHost().DoModal(dialog) != IDOK)
            return std::nullopt;
        // Widened to a signed type before the subtraction, so a large unsigned number stays large
        // and is caught by the test below.
        const long long row = static_cast<long long>(dialog.m_rowNumber) - 1;
        const int count = GetItemCount();
        if (row > count - 1) {
            // With 20 rows, an entry of 25 gives index 24, above 19, so the dialog opens again
            // showing 20, the last valid number.
            shown = static_cast<unsigned>(count);
            continue;
        }
        return static_cast<int>(row);
    }
}

// The shared path of the commands that edit one row; operation is the document method that does
// the work and gets the index counted from 0.
void CFoliotagView::RowCommand(EditResult (CFoliotagDoc::*operation)(int))
{
    int row = FindFirstSelectedRow();
    if (row == -1) {
        const auto prompted = PromptForRow();
        if (!prompted)
            return;
        row = *prompted;
    }
    // Any result but Changed leaves the views and the selection as they were.
    if ((m_document.*operation)(row) != EditResult::Changed)
        return;
    m_document.UpdateAllViews(nullptr, 0, nullptr);
    // Selecting comes after the update, so the update cannot undo it. A row chosen by number in
    // the dialog becomes the selected one here too.
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CFoliotagView::OnSpecifySourceFile()
{
    RowCommand(&CFoliotagDoc::AssignSourceFiles);
}
void CFoliotagView::OnWriteComment()
{
    RowCommand(&CFoliotagDoc::EditComment);
}
void CFoliotagView::OnClearRow()
{
    RowCommand(&CFoliotagDoc::ClearRow);
}

void CFoliotagView::OnRun()
{
    RunNumbering(m_document);
    // The views are updated whatever the outcome of the run, as no result is looked at.
    m_document.UpdateAllViews(nullptr, 0, nullptr);
}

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
    ShowSpreadPreview(m_document, std::max(FindFirstSelectedRow(), 0), window());
}

void CFoliotagView::OnFont()
{
    m_document.EditFont();
}
void CFoliotagView::OnPosition()
{
    // A copy, not a reference: EditPlacement works on the document itself, and the old formats are
    // needed for the comparison afterwards.
    const PageFormats before = m_document.m_numbering.m_formats;
    m_document.EditPlacement();
    // The choice of formats decides which rows can be numbered; nothing else here changes the list.
    if (m_document.m_numbering.m_formats != before)
        m_document.UpdateAllViews(nullptr);
}
void CFoliotagView::OnExportSettings()
{
    m_document.ExportSettings();
}

void CFoliotagView::OnLoadSettings()
{
    FileDialogOptions options;
    options.open = true;
    // The filter's name is the one settings files have always been offered under.
    options.filter = "Vozoru Files|*.non||";
    std::vector<std::string> chosen;
    // A cancelled dialog and an empty choice both end here, before any setting is touched.
    if (!m_document.GetHost().FileDialog(options, chosen) || chosen.empty())
        return;
    const PageFormats before = m_document.m_numbering.m_formats;
    m_document.LoadSettingsAndTell(WithSettingsExtension(chosen.front()));
    // Only a change of formats refreshes the list; other loaded settings leave it alone.
    if (m_document.m_numbering.m_formats != before)
        m_document.UpdateAllViews(nullptr);
}

void CFoliotagView::OnFilePrint()
{
    QPrinter& printer = Printer();
    QPrintDialog dialog(&printer, window());
    dialog.setWindowTitle(QStringLiteral("印刷"));
    // The dialog writes its choices into the printer it was given, so PrintPlan below prints with
    // them; a cancel prints nothing.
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
    // The preview emits this signal whenever it needs its pages, for instance after a change of
    // paper, so the plan is drawn anew each time on the printer it passes.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintPlan(m_document, PlanTitle(), *printer); });
    ExecModal(dialog);
}

void CFoliotagView::mouseDoubleClickEvent(QMouseEvent* event)
{
    int column = 0;
    // The row returned is not used: the handlers below work on the selected row. Column stays 0
    // when the point meets no cell, and then neither handler runs.
    HitTestColumn(event->position().toPoint(), &column);
    if (column == 2)
        OnWriteComment();
    else if (column == 3)
        OnSpecifySourceFile();
    CListViewEx::mouseDoubleClickEvent(event);
}

void CFoliotagView::OnToggleUnnumbered()
{
    RowCommand(&CFoliotagDoc::ToggleUnnumbered);
}

void CFoliotagView::OnUnnumberCovers()
{
    // Read before the update so that the selection can be put back. This command does not depend
    // on a row, so without a selection it asks for none and selects none afterwards.
    const int row = FindFirstSelectedRow();
    if (m_document.UnnumberCovers() != EditResult::Changed)
        return;
    m_document.UpdateAllViews(nullptr, 0, nullptr);
    if (row >= 0)
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CFoliotagView::OnRelink()
{
    if (RelinkMissingSources(m_document) == EditResult::Changed)
        m_document.UpdateAllViews(nullptr, 0, nullptr);
}

// Builds the menu for the given row, where -1 means no selection: the first entry is then
// disabled, and the page is not looked up. The caller has to arrange for the menu's deletion.
QMenu* CFoliotagView::RowMenu(int row)
{
    auto* menu = new QMenu(this);
    QAction* unnumbered = menu->addAction(QStringLiteral("ノンブルなし(&B)"));
    unnumbered->setCheckable(true);
    // The check mark only shows the page's present state; the toggling itself is done by the
    // document when the entry is triggered.
    unnumbered->setChecked(row >= 0 && m_document.m_pages[static_cast<std::size_t>(row)]->m_unnumbered != 0);
    unnumbered->setEnabled(row >= 0);
    connect(unnumbered, &QAction::triggered, this, [this] { OnToggleUnnumbered(); });
    QAction* covers = menu->addAction(QStringLiteral("表紙をノンブルなしに(&H)"));
    // There are four covers, so a plan of three pages or fewer leaves this entry disabled.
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
    // Asked again after the selection may have moved; a click on empty space keeps the earlier
    // selection, and the menu is for that row.
    QMenu* menu = RowMenu(FindFirstSelectedRow());
    // popup returns at once, so the menu must outlive this function; it deletes itself on closing,
    // else each right click would leave one more child on the list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
