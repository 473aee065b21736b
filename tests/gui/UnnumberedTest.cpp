// SPDX-License-Identifier: MIT
// Pages left unnumbered from the page list: the page command, the covers in one step, the
// context menu, and the last column that shows the number each page will carry.
#include "GuiSupport.h"
#include "GuiTests.h"

#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"
#include "ui/ListExModel.h"

#include <QMenu>
#include <QtTest>

#include <memory>

class UnnumberedTest : public QObject {
    Q_OBJECT
private slots:
    void TheLastColumnShowsTheNumberAndThePageCommandSwitchesItOff()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(40));
        CFoliotagView& view = running.View();
        CFoliotagDoc& doc = view.GetDocument();
        QCOMPARE(view.GetItemText(0, 11), QStringLiteral("1"));
        QCOMPARE(view.GetItemText(39, 11), QStringLiteral("40"));

        // The body from 1 on page 5: the pages before it carry nothing.
        doc.m_numbering.m_numberOffset = -4;
        doc.UpdateAllViews(nullptr, 0, nullptr);
        QCOMPARE(view.GetItemText(3, 11), QString());
        QCOMPARE(view.GetItemText(4, 11), QStringLiteral("1"));

        view.SetItemState(11, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        running.Command(ID_UNNUMBERED);
        QVERIFY(doc.m_pages[11]->m_unnumbered);
        QVERIFY(doc.IsModified());
        QCOMPARE(view.GetItemText(11, 11), QStringLiteral("ノンブルなし"));
        QCOMPARE(view.GetItemText(12, 11), QStringLiteral("9")); // numbers keep their pages
        QCOMPARE(view.FindFirstSelectedRow(), 11);
        running.Command(ID_UNNUMBERED);
        QVERIFY(!doc.m_pages[11]->m_unnumbered);
        QCOMPARE(view.GetItemText(11, 11), QStringLiteral("8"));

        running.Command(ID_UNNUMBER_COVERS);
        for (int row : {0, 1, 38, 39})
            QCOMPARE(view.GetItemText(row, 11), QStringLiteral("ノンブルなし"));
        QCOMPARE(view.GetItemText(37, 11), QStringLiteral("34"));
        // The eleven columns are as they were.
        QCOMPARE(view.GetItemText(0, 2), QStringLiteral("表1"));

        // A page whose file the list refuses, or could not read, is copied without a number.
        TempDir folder;
        EpsRecipe rgb;
        rgb.mode = 3;
        WriteFile(folder.File("rgb.eps"), BuildEps(rgb).bytes);
        WriteFile(folder.File("grey.eps"), BuildEps(EpsRecipe{}).bytes);
        doc.AssignPaths(20, {folder.File("grey.eps"), folder.File("rgb.eps")});
        doc.AssignPaths(22, {folder.File("gone.eps")});
        doc.UpdateAllViews(nullptr, 0, nullptr);
        QCOMPARE(view.GetItemText(20, 11), QStringLiteral("17"));
        QCOMPARE(view.GetItemText(21, 11), QStringLiteral("なし（処理できない形式）"));
        QCOMPARE(view.GetItemText(22, 11), QStringLiteral("なし（ファイルがありません）"));
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void TheRowMenuShowsAndSwitchesTheFlag()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        CFoliotagDoc& doc = view.GetDocument();
        view.SetItemState(5, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        std::unique_ptr<QMenu> menu(view.RowMenu(5));
        QCOMPARE(MenuTexts(*menu),
                 (QStringList{QStringLiteral("ノンブルなし(&B)"), QStringLiteral("表紙をノンブルなしに(&H)")}));
        QVERIFY(!menu->actions()[0]->isChecked());
        menu->actions()[0]->trigger();
        QVERIFY(doc.m_pages[5]->m_unnumbered);
        std::unique_ptr<QMenu> again(view.RowMenu(5));
        QVERIFY(again->actions()[0]->isChecked());
        again->actions()[1]->trigger();
        QVERIFY(doc.m_pages[0]->m_unnumbered && doc.m_pages[7]->m_unnumbered);
        QVERIFY(!doc.m_pages[2]->m_unnumbered);
        QVERIFY(running.script.Unexpected().isEmpty());
    }
};

QObject* MakeUnnumberedTest()
{
    return new UnnumberedTest;
}

#include "UnnumberedTest.moc"
