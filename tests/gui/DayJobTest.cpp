// SPDX-License-Identifier: MIT
// The day's job in the desktop program: the number column after every kind of edit, the run
// that can be stopped and sums itself up, undo over the plan's edits, the questions before a
// change that loses work.
#include "GuiSupport.h"
#include "GuiTests.h"

#include "plan/CFoliotagDoc.h"
#include "settings/PlacementDialog.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"

#include <QtTest>

class DayJobTest : public QObject {
    Q_OBJECT
private slots:
    void TheNumberColumnFollowsThePlacementDialogAtOnce()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(40));
        CFoliotagView& view = running.View();
        view.SetItemState(7, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        QCOMPARE(view.GetItemText(2, 11), QStringLiteral("3"));
        running.script.Then([](QDialog& dialog) {
            SetControlText(dialog, CPlacementDlg::kStartPageId, QStringLiteral("3"));
            SetControlText(dialog, CPlacementDlg::kStartNumberId, QStringLiteral("1"));
            ClickButton(dialog, IDOK);
        });
        running.Command(ID_POSITION);
        // Nothing else happened: the column is the plan's as the dialog left it.
        QCOMPARE(view.GetItemText(0, 11), QString());
        QCOMPARE(view.GetItemText(1, 11), QString());
        QCOMPARE(view.GetItemText(2, 11), QStringLiteral("1"));
        QCOMPARE(view.GetItemText(39, 11), QStringLiteral("38"));
        QCOMPARE(view.FindFirstSelectedRow(), 7);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void EveryEditOfTheNumberingRedrawsTheColumn()
    {
        TempDir folder;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(12));
        CFoliotagView& view = running.View();
        CFoliotagDoc& doc = view.GetDocument();
        // Settings written with the body starting at 1 on page 5, then loaded back.
        doc.m_numbering.m_numberOffset = -4;
        doc.WriteSettings(folder.File("body.non"));
        doc.m_numbering.m_numberOffset = 0;
        running.script.Then(ChooseFiles({QString::fromStdString(folder.File("body.non"))}));
        running.Command(ID_LOAD_SETTINGS);
        QCOMPARE(view.GetItemText(4, 11), QStringLiteral("1"));
        QCOMPARE(view.GetItemText(3, 11), QString());
        // The font dialog's OK is a change too, with every window of the plan redrawn.
        running.Command(ID_WINDOW_NEW);
        CFoliotagView& second = running.View();
        QVERIFY(&second != &view);
        doc.m_numbering.m_numberOffset = 0;
        running.script.Then([](QDialog& dialog) { dialog.accept(); });
        running.Command(ID_FONT);
        QCOMPARE(view.GetItemText(3, 11), QStringLiteral("4"));
        QCOMPARE(second.GetItemText(3, 11), QStringLiteral("4"));
        QVERIFY(running.script.Unexpected().isEmpty());
    }
};

QObject* MakeDayJobTest()
{
    return new DayJobTest;
}

#include "DayJobTest.moc"
