// SPDX-License-Identifier: MIT
#include "app/CChildFrame.h"

#include "app/OpenPlan.h"
#include "app/Remembered.h"
#include "ui/CFoliotagView.h"

#include <QCloseEvent>

// Ties one view to its plan for as long as the window lives. Closing asks the plan first, then
// stores the column widths. WA_DeleteOnClose then runs the destructor, which reports to the plan
// last.
CChildFrame::CChildFrame(OpenPlan& plan, QWidget* parent)
    : QMdiSubWindow(parent), m_plan(plan), m_view(new CFoliotagView(plan.Document()))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(m_view);
    m_view->SetTitleSource([this] { return m_plan.Title(); });
    resize(900, 480);
}

CChildFrame::~CChildFrame()
{
    // The view leaves its document before the plan may go.
    setWidget(nullptr);
    delete m_view;
    m_plan.FrameDestroyed(this);
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    // A refusal leaves the window open and stores no widths.
    if (!m_plan.CanCloseFrame(this)) {
        event->ignore();
        return;
    }
    // Widths are keyed by header text, not by column number.
    for (int column = 0; column < m_view->GetColumnCount(); ++column)
        Remembered::SetColumnWidth(m_view->model()->headerData(column, Qt::Horizontal).toString(),
                                   m_view->GetColumnWidth(column));
    QMdiSubWindow::closeEvent(event);
}

void CChildFrame::changeEvent(QEvent* event)
{
    // States set while the window is still hidden are not remembered.
    QMdiSubWindow::changeEvent(event);
    // The next plan window opens as the user left this one.
    if (event->type() == QEvent::WindowStateChange && isVisible())
        Remembered::SetPlanWindowMaximised(isMaximized());
}
