// SPDX-License-Identifier: MIT
// Files dropped on the page list: pages are assigned from the row they fall on, as the
// source-file command assigns them; plans are opened; anything else gets a message.
#include "framework/Host.h"
#include "plan/CFoliotagDoc.h"
#include "ui/CFoliotagView.h"
#include "ui/Guarded.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {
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

void CFoliotagView::DropFiles(const DroppedFiles& files, int row)
{
    const bool onRow = row >= 0 && row < GetItemCount();
    if (onRow && !files.pages.empty()) {
        if (m_document.AssignChosenFiles(row, files.pages) == EditResult::Changed)
            SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    ReportDroppedFiles(m_document.GetHost(), files, !onRow);
    if (!files.plans.isEmpty() && m_openPlans)
        m_openPlans(files.plans);
}
