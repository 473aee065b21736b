// SPDX-License-Identifier: MIT
#pragma once

#include <QMdiSubWindow>

class CFoliotagView;
class OpenPlan;

// The window of one view of a plan inside the main frame.
class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    CChildFrame(OpenPlan& plan, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CFoliotagView& View() const { return *m_view; }
    OpenPlan& Plan() const { return m_plan; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    OpenPlan& m_plan;
    CFoliotagView* m_view;
};
