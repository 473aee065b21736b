// SPDX-License-Identifier: MIT
// The whole typical request in the window: a new 36-page plan, twelve files from row 3, Run into a
// folder chosen with Browse, save, reopen.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/OpenPlan.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"
#include "plan/RowRule.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTest>

namespace {
// Plays a user's whole session against the application window: commands are sent by id, and each
// dialog they open is met by the next handler in the script's queue. The first test carries one
// plan through choosing files, running, saving, closing and reopening, so every stage depends on
// the state the one before it left. The second runs a plan with one good and one refused page and
// looks at the progress dialog while a message box is up. Results are read from the list rows, the
// document and the files on disk.
constexpr unsigned kSelectedFocused = LVIS_SELECTED | LVIS_FOCUSED;

// The texts of the progress dialog on screen, when there is one.
QStringList ProgressTexts()
{
    // A window without the templateId property gives 0 from toInt, so it is passed over. The
    // visibility test keeps out a dialog that still exists but has been hidden.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->property("templateId").toInt() == 140)
            return {window->findChild<QLabel*>(QStringLiteral("control1009"))->text(),
                    window->findChild<QLabel*>(QStringLiteral("control1010"))->text()};
    // An empty list means that no progress dialog is on screen; the check after the run relies on
    // this.
    return {};
}
} // namespace

class WorkflowTest : public QObject {
    Q_OBJECT
private slots:
    void TypicalRequestEndToEnd()
    {
        TempDir work;
        const std::string scans = work.File("scans");
        const std::string out = work.File("out");
        QDir().mkpath(QString::fromStdString(scans));
        QDir().mkpath(QString::fromStdString(out));
        const QStringList pages = WritePages(scans, 12, "scan");

        RunningApp running;
        // New plan of 36 pages.
        QVERIFY(running.StartWithNewPlan(36));
        CFoliotagView& view = running.View();
        QCOMPARE(view.GetItemCount(), 36);

        // Row 3 selected, twelve files chosen: pages 3 to 14, in name order, each processable.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.GetItemRect(2, CListViewEx::LVIR_BOUNDS).center());
        QCOMPARE(view.FindFirstSelectedRow(), 2);
        // The files are handed over last name first, so the rows can match the order of pages only
        // if the command sorts them.
        QStringList reversed = pages;
        std::reverse(reversed.begin(), reversed.end());
        running.script.Then(ChooseFiles(reversed));
        running.Command(ID_SPECIFY_SOURCE_FILE);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(view.GetItemText(2 + i, 3), pages[i]);
            QCOMPARE(view.GetItemImage(2 + i), static_cast<int>(RowIconReady));
        }
        // Row 14 is page 15, the first after the twelve filled rows 2 to 13, and must have stayed
        // empty.
        QCOMPARE(view.GetItemImage(14), static_cast<int>(RowIconEmpty));
        QCOMPARE(view.GetItemState(2, kSelectedFocused), kSelectedFocused);

        // Run: the dialog shows the home folder in place of the stored "c:" and the plan's prefix;
        // Browse puts the chosen folder in at once.
        QStringList opening, afterBrowse;
        // This handler is still running when the next one is called: clicking 1002 opens the
        // folder dialog, which the second handler answers before the click returns. That is why
        // the folder handler is queued second, and why control 1000 can be read again straight
        // after the click.
        running.script.Then([&](QDialog& dialog) {
            opening << ControlText(dialog, 1000) << ControlText(dialog, 1003);
            ClickButton(dialog, 1002);
            afterBrowse << ControlText(dialog, 1000);
            ClickButton(dialog, IDOK);
        });
        running.script.Then([&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("出力先を指定して下さい"));
            ChooseFolder(QString::fromStdString(out))(dialog);
        });
        running.script.Then(CloseSummary());
        running.Command(ID_RUN);
        QCOMPARE(opening, (QStringList{QString::fromLocal8Bit(qgetenv("HOME")), "P"}));
        QCOMPARE(QFileInfo(afterBrowse.value(0)).canonicalFilePath(),
                 QFileInfo(QString::fromStdString(out)).canonicalFilePath());
        // The file number is the page number padded to three digits: page 3 gives P003.eps and
        // page 14 gives P014.eps. The source of page 3 is pages[0], hence page - 3.
        for (int page = 3; page <= 14; ++page) {
            const std::string copy =
                out + "/P" + QStringLiteral("%1").arg(page, 3, 10, QLatin1Char('0')).toStdString() + ".eps";
            QVERIFY2(QFileInfo::exists(QString::fromStdString(copy)), copy.c_str());
            // Numbered: the copy differs from its source, which is untouched.
            QVERIFY(ReadFile(copy) != ReadFile(pages[page - 3].toStdString()));
        }
        // Pages 1 and 15 have no source file, so the run must write nothing for them.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(out + "/P001.eps")));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(out + "/P015.eps")));
        // Checked before saving, so that the cleared flag after the save can be put down to the
        // save itself.
        QVERIFY(running.Plan().Document().IsModified());
        QCOMPARE(view.FindFirstSelectedRow(), -1);
        QVERIFY(ProgressTexts().isEmpty()); // gone after the run

        // Save, then open again: the same pages and the folder and prefix of the run.
        const QString plan = QString::fromStdString(work.File("booklet.dai"));
        // Queued before the command, because the file dialog opens while the command is running.
        running.script.Then(ChooseFiles({plan}));
        running.Command(ID_FILE_SAVE);
        QVERIFY(!running.Plan().Document().IsModified());
        running.Command(ID_FILE_CLOSE);
        // The child window may go away only after events have been processed, so this keeps
        // polling instead of checking once.
        QTRY_VERIFY(running.Frame().Children().empty());

        running.script.Then(ChooseFiles({plan}));
        running.Command(ID_FILE_OPEN);
        QCOMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - booklet.dai"));
        // The view has to be fetched again: the earlier reference belongs to the window that was
        // closed.
        CFoliotagView& reopened = running.View();
        QCOMPARE(reopened.GetItemCount(), 36);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(reopened.GetItemText(2 + i, 3), pages[i]);
            QCOMPARE(reopened.GetItemImage(2 + i), static_cast<int>(RowIconReady));
        }
        QCOMPARE(reopened.GetItemText(0, 2), QStringLiteral("表1"));
        QCOMPARE(QFileInfo(QString::fromStdString(running.Plan().Document().m_outputFolder)).canonicalFilePath(),
                 QFileInfo(QString::fromStdString(out)).canonicalFilePath());
        QVERIFY(running.script.Unexpected().isEmpty());
        QCOMPARE(running.script.Pending(), 0u);
    }

    // Page 1 gets a grey file and page 3 an RGB one, with page 2 left empty between them. The
    // refused page raises a message box in the middle of the run, and its handler is the moment at
    // which the progress dialog can be observed.
    void RunShowsEachPageBeforeItsCopyAndEachMessageAtOnce()
    {
        TempDir work;
        const std::string out = work.File("out");
        QDir().mkpath(QString::fromStdString(out));
        const QStringList grey = WritePages(work.Path(), 1, "grey");
        const QString rgb = QString::fromStdString(work.File("rgb.eps"));
        WriteRgbPage(rgb.toStdString());

        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        running.Command(ID_MESSAGE_BOX_PER_PAGE);
        CFoliotagView& view = running.View();
        view.SetItemState(0, kSelectedFocused, kSelectedFocused);
        running.script.Then(ChooseFiles({grey.front()}));
        running.Command(ID_SPECIFY_SOURCE_FILE);
        view.SetItemState(2, kSelectedFocused, kSelectedFocused);
        running.script.Then(ChooseFiles({rgb}));
        running.Command(ID_SPECIFY_SOURCE_FILE);
        // The refusal already shows in the list, before any run has taken place.
        QCOMPARE(view.GetItemImage(2), static_cast<int>(RowIconRejected));

        QStringList progressAtMessage;
        QString message;
        running.script.Then(Answer(134, {{1000, QString::fromStdString(out)}, {1003, "Q"}}, IDOK));
        running.script.Then([&](QDialog& box) {
            // The progress texts must be taken while the box is still open, since the dialog is
            // gone once the run has ended.
            progressAtMessage = ProgressTexts();
            message = MessageText(box);
            box.accept();
        });
        running.script.Then(CloseSummary());
        running.Command(ID_RUN);
        const QString destination = QString::fromStdString(out) + QStringLiteral("/Q003.eps");
        QCOMPARE(progressAtMessage, (QStringList{rgb, destination}));
        QCOMPARE(message,
                 QStringLiteral(
                     "処理できない形式です。コピーだけ行いました。\n 元ファイル＝%1\n 先ファイル＝%2\n 理由＝色: RGB")
                     .arg(rgb, destination));
        // Equal bytes show that the refused page was copied as it stood, with no number added.
        QCOMPARE(ReadFile(destination.toStdString()), ReadFile(rgb.toStdString()));
        QVERIFY(QFileInfo::exists(QString::fromStdString(out) + QStringLiteral("/Q001.eps")));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(out) + QStringLiteral("/Q002.eps")));
        // The prefix typed into the run dialog is kept in the document, replacing the plan's own.
        QCOMPARE(running.Plan().Document().m_filePrefix, std::string("Q"));
        QVERIFY(running.script.Unexpected().isEmpty());
    }
};

QObject* MakeWorkflowTest()
{
    return new WorkflowTest;
}

#include "WorkflowTest.moc"
