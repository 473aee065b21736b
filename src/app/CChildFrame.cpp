// SPDX-License-Identifier: MIT
#include "app/CChildFrame.h"

#include "app/OpenPlan.h"
#include "ui/CFoliotagView.h"

#include <QCloseEvent>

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

bool CChildFrame::OnCmdMsg(int, bool)
{
    return false;
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (!m_plan.CanCloseFrame(this)) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
