// SPDX-License-Identifier: MIT
// What a day's work with the program shows: the modified mark, what is remembered from one start
// to the next, the dialogs' looks and the indicators.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/OpenPlan.h"
#include "plan/CFoliotagDoc.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"

#include <QMdiArea>
#include <QRegularExpression>
#include <QTest>

class DailyUseTest : public QObject {
    Q_OBJECT
private slots:
    void ModifiedMarkStaysInTheTitleOfAMaximisedPlan()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("placeholder")));
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        running.Active()->showMaximized();
        QTRY_VERIFY(running.Active()->isMaximized());
        QCOMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1"));
        running.View().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        running.Command(ID_EDIT_CLEAR);
        QTRY_COMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1*"));
        running.Active()->showNormal();
        QTRY_COMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1*"));
        running.Active()->showMaximized();
        QTRY_COMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1*"));
        running.Plan().Document().SetModifiedFlag(false);
        running.Plan().UpdateFrameTitles();
        QTRY_COMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1"));
    }
};

QObject* MakeDailyUseTest()
{
    return new DailyUseTest;
}

#include "DailyUseTest.moc"
