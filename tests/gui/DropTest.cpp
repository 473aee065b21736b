// SPDX-License-Identifier: MIT
// Files dropped on the program: pages go onto the row they fall on, sorted as the source-file
// command sorts them; plans open; anything else gets a message in Japanese; assigning past the
// last page says how many files were left out.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/OpenPlan.h"
#include "framework/Dialog.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CListViewEx.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

namespace {

// The state a drop leaves on the first row it filled. Both bits are compared, so a row that is
// selected without having the focus fails.
constexpr unsigned kSelectedFocused = LVIS_SELECTED | LVIS_FOCUSED;

// A drop as the window system delivers it: enter, move, then the drop at the point.
bool DropOn(QWidget* target, const QPoint& at, const QStringList& paths)
{
    // The three events carry only the address of data, so it has to stay alive until the last of
    // them has been handled.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A target that refuses the enter gets no move and no drop, and the caller sees false.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The centre of a row, as a position in the view's viewport. Pass it together with view.viewport()
// as the target.
QPoint RowPoint(const CFoliotagView& view, int row)
{
    return view.GetItemRect(row, CListViewEx::LVIR_BOUNDS).center();
}

} // namespace

class DropTest : public QObject {
    Q_OBJECT
private slots:
    void PagesDroppedOnARowAreAssignedFromItInSortedOrder()
    {
        // Declared before the program and so destroyed after it: the folder object outlives the
        // plan that names its files.
        TempDir work;
        const QStringList pages = WritePages(work.Path(), 3, "p");
        // Dropped in another order, and one without the .eps name but an EPS file's start.
        const QString unnamed = QString::fromStdString(work.File("p00-scan"));
        EpsRecipe recipe;
        WriteFile(unnamed.toStdString(), BuildEps(recipe).bytes);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(DropOn(view.viewport(), RowPoint(view, 2), {pages[2], pages[0], unnamed, pages[1]}));
        // Byte order: "p00-scan" < "p01.eps" < "p02.eps" < "p03.eps".
        QCOMPARE(view.GetItemText(2, 3), unnamed);
        // The unnamed scan took row 2, so pages[0] is on row 3, pages[1] on row 4 and pages[2] on
        // row 5.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(view.GetItemText(3 + i, 3), pages[i]);
        // The neighbours stay empty: row 1 above the drop, and row 6, the first one after the four
        // files (2 + 4).
        QCOMPARE(view.GetItemText(1, 3), QString());
        QCOMPARE(view.GetItemText(6, 3), QString());
        QCOMPARE(view.GetItemState(2, kSelectedFocused), kSelectedFocused);
        QVERIFY(running.Plan().Document().IsModified());
        QVERIFY(running.script.Unexpected().isEmpty());
        QCOMPARE(running.app->Plans().size(), 1u); // no page opened as a plan
    }

    void FilesPastTheLastPageAreCountedInAMessage()
    {
        TempDir work;
        const QStringList pages = WritePages(work.Path(), 5, "p");
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(6));
        CFoliotagView& view = running.View();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QString message;
        // Queued first, because the message opens while the drop is still being delivered.
        running.script.Then(CloseMessage(&message));
        // Six pages are rows 0 to 5, so from row 4 there is room for two files, and 5 - 2 = 3 are
        // left over.
        QVERIFY(DropOn(view.viewport(), RowPoint(view, 4), pages));
        QCOMPARE(view.GetItemText(4, 3), pages[0]);
        QCOMPARE(view.GetItemText(5, 3), pages[1]);
        QVERIFY2(message.contains(QStringLiteral("3 個のファイルは割り当てませんでした")), qPrintable(message));
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void OtherFilesGetAJapaneseMessageAndPlansOpen()
    {
        TempDir work;
        const QString text = QString::fromStdString(work.File("notes.txt"));
        WriteFile(text.toStdString(), "not a page\n");
        const QString plan = QString::fromStdString(work.File("other.dai"));
        {
            ScriptedHost host;
            CFoliotagDoc doc(host);
            // Five pages, where the running plan has four, so the page count tells which plan is
            // in front.
            doc.SetUpPages(5);
            doc.OnSaveDocument(plan.toStdString());
        }
        // A page under a plan's name: opened as a plan, refused in Japanese.
        const QString fake = QString::fromStdString(work.File("fake.dai"));
        EpsRecipe recipe;
        WriteFile(fake.toStdString(), BuildEps(recipe).bytes);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        CFoliotagView& view = running.View();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QString other, refused;
        // Handlers are used up in the order they were queued: the first message is about the text
        // file, the second about the fake plan.
        running.script.Then(CloseMessage(&other));
        running.script.Then(CloseMessage(&refused));
        QVERIFY(DropOn(view.viewport(), RowPoint(view, 0), {text, plan, fake}));
        QVERIFY2(other.contains(QStringLiteral("EPS ファイルでも台割ファイル (.dai) でもない")), qPrintable(other));
        QVERIFY2(other.contains(text), qPrintable(other));
        QVERIFY2(refused.contains(QStringLiteral("台割ファイルとして読めません")), qPrintable(refused));
        // The reader's English wording must not show through in the message.
        QVERIFY2(!refused.contains(QStringLiteral("not a valid")), qPrintable(refused));
        // The new plan and other.dai; the refused file leaves no plan behind.
        QCOMPARE(running.app->Plans().size(), 2u);
        QCOMPARE(running.Plan().Document().m_pageCount, 5u); // the dropped plan, now in front
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void PagesDroppedWhereThereIsNoRowAreNotOpenedAsPlans()
    {
        TempDir work;
        const QStringList pages = WritePages(work.Path(), 1, "p");
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        CFoliotagView& view = running.View();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QString below, frame;
        running.script.Then(CloseMessage(&below));
        running.script.Then(CloseMessage(&frame));
        const QRect last = view.GetItemRect(3, CListViewEx::LVIR_BOUNDS);
        // Row 3 is the last of four, so 40 pixels under its lower edge there is no row.
        QVERIFY(DropOn(view.viewport(), QPoint(last.center().x(), last.bottom() + 40), pages));
        // This drop goes to the frame instead of the list, and must get the same answer.
        QVERIFY(DropOn(&running.Frame(), QPoint(5, 5), pages));
        for (const QString& message : {below, frame})
            QVERIFY2(message.contains(QStringLiteral("行の上にドロップしてください")), qPrintable(message));
        QCOMPARE(running.app->Plans().size(), 1u);
        QCOMPARE(view.GetItemText(3, 3), QString());
        QVERIFY(running.script.Unexpected().isEmpty());
    }
};

QObject* MakeDropTest()
{
    // The object has no parent, so the caller owns it.
    return new DropTest;
}

#include "DropTest.moc"
