// SPDX-License-Identifier: MIT
// Files dropped on the page list: pages are assigned from the row they fall on, as the
// source-file command assigns them; plans are opened; anything else gets a message.
#include "framework/Host.h"
#include "plan/CFoliotagDoc.h"
#include "ui/CFoliotagView.h"
#include "ui/Guarded.h"
#include "ui/PlanUndo.h"

#include <string>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {
// Takes files dropped on the list from the drag to the plan. The drag handlers accept data with at
// least one local file in it; dropEvent then sorts the files, finds the row under the pointer and
// calls DropFiles. That assigns the page files from the row on, once ConfirmReplace has asked
// about files already there, then reports on the drop and opens the plans.
bool HasLocalFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return true;
    return false;
}
} // namespace

void CFoliotagView::dragEnterEvent(QDragEnterEvent* event)
{
    if (HasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CFoliotagView::dragMoveEvent(QDragMoveEvent* event)
{
    if (HasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CFoliotagView::dropEvent(QDropEvent* event)
{
    if (!HasLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const DroppedFiles files = SortDroppedFiles(event->mimeData()->urls());
    const int row = HitTest(event->position().toPoint());
    RunGuarded(m_document.GetHost(), [&] { DropFiles(files, row); });
}

// The row must be a valid index, which DropFiles checks first. Files beyond the last page are not
// counted: five files on row 34 of 36 pages look at rows 34 and 35. With nothing to replace, the
// answer is yes without a question.
bool CFoliotagView::ConfirmReplace(int row, std::size_t count)
{
    // The pages the files will go to, as many as there are files and pages.
    std::size_t holding = 0;
    for (std::size_t i = 0; i < count && row + i < m_document.m_pageCount; ++i)
        holding += m_document.m_pages[static_cast<std::size_t>(row) + i]->m_sourcePath.empty() ? 0 : 1;
    if (holding == 0)
        return true;
    return m_document.GetHost().AskYesNo("ドロップしたファイルで、ページ " + std::to_string(row + 1) + " から " +
                                         std::to_string(holding) +
                                         " ページの元ファイルを置き換えますか？\n（元に戻す で取り消せます）");
}

void CFoliotagView::DropFiles(const DroppedFiles& files, int row)
{
    const bool onRow = row >= 0 && row < GetItemCount();
    if (onRow && !files.pages.empty() && ConfirmReplace(row, files.pages.size())) {
        // The recorded callback returns nothing, so the result comes out through this variable.
        EditResult result = EditResult::Cancelled;
        RecordEdit(m_undo, QStringLiteral("ドロップ"),
                   [&] { result = m_document.AssignChosenFiles(row, files.pages); });
        if (result == EditResult::Changed)
            SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // Also reached when the user declined or no row was hit; the plans open in those cases too.
    ReportDroppedFiles(m_document.GetHost(), files, !onRow);
    if (!files.plans.isEmpty() && m_openPlans)
        m_openPlans(files.plans);
}
