// SPDX-License-Identifier: MIT
// Run as an operator meets it: one click past the messages to one list at the end, the list
// copied and saved, the bar counting pages, long paths cut in the middle, and a run dialog
// that offers a folder this machine has.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/ElidedLabel.h"
#include "app/MessageListDialog.h"
#include "app/OpenPlan.h"
#include "framework/Dialog.h"
#include "framework/PageMessage.h"
#include "plan/CFoliotagDoc.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Looks through the top-level windows for a visible one whose "templateId" is 140. A window
// without that property reads as 0 and can't match. The result is nullptr when no such window is
// up, which is how the first test shows that the progress dialog has gone before the list opens.
QWidget* ProgressWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->property("templateId").toInt() == 140)
            return window;
    return nullptr;
}

// Joins the bar's text, value and maximum so that one comparison covers all three: text "2 / 6",
// value 2 and maximum 6 give "2 / 6 2/6". The string is null when the progress window or its bar
// isn't found.
QString ProgressBarText()
{
    QWidget* window = ProgressWindow();
    auto* bar = window ? window->findChild<QProgressBar*>(QStringLiteral("control1011")) : nullptr;
    return bar ? QStringLiteral("%1 %2/%3").arg(bar->text()).arg(bar->value()).arg(bar->maximum()) : QString();
}

void ClickBoxButton(QDialog& dialog, const QString& name)
{
    auto* button = dialog.findChild<QPushButton*>(name);
    // The dialog is rejected before QFAIL, because QFAIL returns from this function at once and
    // would leave the dialog open.
    if (!button) {
        dialog.reject();
        QFAIL(qPrintable(QStringLiteral("no button %1 in \"%2\"").arg(name, MessageText(dialog))));
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

// A plan whose pages 1 and 3 are grey and 2, 4, 6, 8 are RGB, so four messages come.
struct MixedPlan {
    // Declaration order matters here: out is initialised from work, and running is destroyed
    // before the folder its plan uses.
    TempDir work;
    std::string out = work.File("out");
    RunningApp running;
    QStringList rgb;

    // Must succeed before the other members are used, since rgb stays empty until then. It returns
    // false if the application doesn't come up with an eight-page plan.
    bool Start()
    {
        QDir().mkpath(QString::fromStdString(out));
        if (!running.StartWithNewPlan(8))
            return false;
        const QStringList grey = WritePages(work.Path(), 2, "grey");
        // The paths are kept in page order, so rgb[i] is the file of page 2 + 2 * i; the tests
        // build their expected rows from that.
        for (int i = 0; i < 4; ++i) {
            rgb << QString::fromStdString(work.File("rgb" + std::to_string(i) + ".eps"));
            WriteRgbPage(rgb.back().toStdString());
        }
        CFoliotagDoc& doc = running.Plan().Document();
        doc.AssignPaths(0, {grey[0].toStdString()});
        doc.AssignPaths(2, {grey[1].toStdString()});
        // Row indexes count from 0: i = 0 to 3 gives indexes 1, 3, 5 and 7, which are pages 2, 4,
        // 6 and 8. Pages 5 and 7 stay without a file, so a run counts six pages, not eight.
        for (int i = 0; i < 4; ++i)
            doc.AssignPaths(1 + 2 * i, {rgb[i].toStdString()});
        doc.UpdateAllViews(nullptr, 0, nullptr);
        return true;
    }
};

} // namespace

// The tests that start a run queue their answers to its dialogs first, in the order the dialogs
// appear, because the run command comes back only once those dialogs are closed. Results are
// therefore collected in local variables inside the steps and compared afterwards.
class RunMessagesTest : public QObject {
    Q_OBJECT
private slots:
    void OneClickPutsTheRestIntoOneListAtTheEnd()
    {
        MixedPlan plan;
        QVERIFY(plan.Start());
        // The setting is off by default, so this command switches it on; without it no box would
        // come before the list.
        plan.running.Command(ID_MESSAGE_BOX_PER_PAGE);
        QStringList boxes;
        QString barAtFirstBox;
        std::vector<QString> table;
        QString copied;
        plan.running.script.Then(Answer(134, {{1000, QString::fromStdString(plan.out)}}, IDOK));
        plan.running.script.Then([&](QDialog& box) {
            boxes << MessageText(box);
            // Read while the box is still up, as the click below lets the run go on and the bar
            // move.
            barAtFirstBox = ProgressBarText();
            QCOMPARE(box.findChild<QPushButton*>(QStringLiteral("showRestTogether"))->text(),
                     QStringLiteral("以降はまとめて表示"));
            ClickBoxButton(box, QStringLiteral("showRestTogether"));
        });
        // No further box: the next dialog is the list, after the progress dialog has gone.
        plan.running.script.Then([&](QDialog& dialog) {
            QVERIFY(!ProgressWindow());
            auto* list = qobject_cast<MessageListDialog*>(&dialog);
            if (!list) {
                dialog.reject();
                QFAIL(qPrintable(QStringLiteral("expected the list, got \"%1\"").arg(MessageText(dialog))));
            }
            const QTableWidget& cells = list->Table();
            // Each row becomes one string with its cells parted by "|", to be compared whole
            // further down.
            for (int row = 0; row < cells.rowCount(); ++row) {
                QStringList line;
                for (int column = 0; column < cells.columnCount(); ++column)
                    line << cells.item(row, column)->text();
                table.push_back(line.join(QLatin1Char('|')));
            }
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("copyMessages")), Qt::LeftButton);
            copied = QApplication::clipboard()->text();
            dialog.accept();
        });
        plan.running.script.Then(CloseSummary());
        plan.running.Command(ID_RUN);
        QVERIFY2(plan.running.script.Unexpected().isEmpty(), qPrintable(plan.running.script.Unexpected().join("; ")));
        // Nothing pending means that each queued dialog did appear; the check above covers the
        // dialogs nobody queued.
        QCOMPARE(plan.running.script.Pending(), 0u);
        const QString destination = QString::fromStdString(plan.out) + QStringLiteral("/P002.eps");
        QCOMPARE(boxes, (QStringList{QStringLiteral("処理できない形式です。コピーだけ行いました。\n 元ファイル＝%1\n "
                                                    "先ファイル＝%2\n 理由＝色: RGB")
                                         .arg(plan.rgb[0], destination)}));
        // Pages 1, 2, 3, 4, 6 and 8 have files, so page 2 is the second of six.
        QCOMPARE(barAtFirstBox, QStringLiteral("2 / 6 2/6"));
        QCOMPARE(table.size(), 4u);
        // For i = 3 this expects page 8 and P008.eps. The table shows the message on one line:
        // each line break of the box, with the space after it, appears as two spaces.
        for (int i = 0; i < 4; ++i) {
            const QString out = QString::fromStdString(plan.out) + QStringLiteral("/P00%1.eps").arg(2 + 2 * i);
            QCOMPARE(
                table[static_cast<std::size_t>(i)],
                QStringLiteral("%1|%2|処理できない形式です。コピーだけ行いました。  元ファイル＝%2  先ファイル＝%3|"
                               "色: RGB")
                    .arg(2 + 2 * i)
                    .arg(plan.rgb[i], out));
        }
        QVERIFY(copied.startsWith(QStringLiteral("ページ\tファイル\tメッセージ\t理由\n2\t")));
        // One line break ends the heading and one ends each of the four rows, which makes five; a
        // break left inside a message would raise the count.
        QCOMPARE(copied.count(QLatin1Char('\n')), 5);
        // Every page with a file was written all the same.
        for (int page = 1; page <= 8; ++page)
            QCOMPARE(QFileInfo::exists(QString::fromStdString(plan.out) + QStringLiteral("/P00%1.eps").arg(page)),
                     page != 5 && page != 7);
    }

    // Runs the same plan twice with the setting at its default. The first run only copies the RGB
    // pages, the second also meets a missing file, and the icon of the last box tells the two
    // outcomes apart.
    void ByDefaultTheMessagesWaitForTheListAndTheLastBoxTellsTheOutcome()
    {
        MixedPlan plan;
        QVERIFY(plan.Start());
        QVERIFY(!plan.running.Frame().Actions(ID_MESSAGE_BOX_PER_PAGE).front()->isChecked());
        QStringList rows;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The icon is read before CloseSummary closes the box. The cast holds only for a message
        // box, so this step has to stand last, after the list. Both runs use it, the second
        // overwriting the icon of the first.
        const auto summary = [&icon](QDialog& box) {
            icon = static_cast<QMessageBox&>(box).icon();
            CloseSummary()(box);
        };
        plan.running.script.Then(Answer(134, {{1000, QString::fromStdString(plan.out)}}, IDOK))
            .Then(CloseMessageList(&rows))
            .Then(summary);
        plan.running.Command(ID_RUN);
        QVERIFY2(plan.running.script.Unexpected().isEmpty(), qPrintable(plan.running.script.Unexpected().join("; ")));
        QCOMPARE(plan.running.script.Pending(), 0u);
        QCOMPARE(rows.size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(rows[i].startsWith(QStringLiteral("%1|").arg(2 + 2 * i)), qPrintable(rows[i]));
        // Pages copied as they are, none failed: the information icon.
        QCOMPARE(icon, QMessageBox::Information);

        // A page whose file has gone fails: its message is in the list, and the last box warns.
        QFile::remove(plan.rgb[3]);
        // Emptied so that the checks below see the rows of the second run alone.
        rows.clear();
        plan.running.script.Then(Answer(134, {{1000, QString::fromStdString(plan.out)}}, IDOK))
            .Then(AnswerYes()) // the outputs of the first run are replaced
            .Then(CloseMessageList(&rows))
            .Then(summary);
        plan.running.Command(ID_RUN);
        QVERIFY2(plan.running.script.Unexpected().isEmpty(), qPrintable(plan.running.script.Unexpected().join("; ")));
        // Still four rows: pages 2, 4 and 6 are copied as before, and page 8 now reports its
        // failure in place of its colour.
        QCOMPARE(rows.size(), 4);
        QVERIFY2(rows[3].startsWith(QStringLiteral("8|")), qPrintable(rows[3]));
        QCOMPARE(icon, QMessageBox::Warning);

        // The choice of a box a page is on the 表示 menu, checked, and kept for the next start.
        plan.running.Command(ID_MESSAGE_BOX_PER_PAGE);
        // Brings the menu's check mark up to date with the command before it is read.
        plan.running.Frame().UpdateCommandUI();
        QVERIFY(plan.running.Frame().Actions(ID_MESSAGE_BOX_PER_PAGE).front()->isChecked());
        RunningApp again(false);
        QVERIFY(again.StartWithNewPlan(4));
        QVERIFY(again.Frame().Actions(ID_MESSAGE_BOX_PER_PAGE).front()->isChecked());
    }

    void OkOnEveryBoxShowsThemOneByOneAndNoList()
    {
        MixedPlan plan;
        QVERIFY(plan.Start());
        plan.running.Command(ID_MESSAGE_BOX_PER_PAGE);
        QStringList bars;
        plan.running.script.Then(Answer(134, {{1000, QString::fromStdString(plan.out)}}, IDOK));
        // The index is captured by value, because the steps run after this loop has ended.
        for (int i = 0; i < 4; ++i)
            plan.running.script.Then([&, i](QDialog& box) {
                bars << ProgressBarText();
                if (i == 1)
                    QTest::keyClick(&box, Qt::Key_Escape); // as OK: the next box still comes
                else
                    CloseMessage()(box);
            });
        // No step for a list is queued between the last box and the summary, so a list would upset
        // the script and fail the test.
        plan.running.script.Then(CloseSummary());
        plan.running.Command(ID_RUN);
        QVERIFY2(plan.running.script.Unexpected().isEmpty(), qPrintable(plan.running.script.Unexpected().join("; ")));
        // The bar stands at the page in work, counted among the six pages with a file.
        QCOMPARE(bars, (QStringList{"2 / 6 2/6", "4 / 6 4/6", "5 / 6 5/6", "6 / 6 6/6"}));
    }

    // Needs no run: the dialog is built from one message with a line break inside it. The saved
    // file and the dialog's own text must both equal what PageMessagesText gives.
    void TheListIsSavedAsText()
    {
        TempDir work;
        const std::vector<PageMessage> messages{{7, "/in/a.eps", "一行目\n 二行目", "色: RGB"}};
        MessageListDialog dialog(messages, nullptr);
        const QString path = QString::fromStdString(work.File("messages.txt"));
        ModalScript script;
        script.Then(ChooseFiles({path}));
        QVERIFY(dialog.SaveAs());
        QCOMPARE(ReadFile(path.toStdString()), PageMessagesText(messages));
        QCOMPARE(dialog.ListText(), QString::fromStdString(PageMessagesText(messages)));
        QVERIFY(script.Unexpected().isEmpty());
    }

    void LongPathsInTheProgressDialogAreCutInTheMiddle()
    {
        TempDir work;
        std::string deep = work.Path();
        // Twelve nested folders add 338 characters to the path, ten names of 28 with the slash and
        // two of 29, to make it too long for the label.
        for (int i = 0; i < 12; ++i)
            deep += "/a-rather-long-folder-name-" + std::to_string(i);
        QDir().mkpath(QString::fromStdString(deep));
        // An RGB page: its message comes while the progress dialog shows its path.
        const QString rgb = QString::fromStdString(deep + "/the-last-page.eps");
        WriteRgbPage(rgb.toStdString());
        const QString out = QString::fromStdString(work.File("out"));
        QDir().mkpath(out);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        running.Command(ID_MESSAGE_BOX_PER_PAGE);
        running.Plan().Document().AssignPaths(1, {rgb.toStdString()});
        running.Plan().Document().UpdateAllViews(nullptr, 0, nullptr);
        QString shown, whole, tip;
        running.script.Then(Answer(134, {{1000, out}}, IDOK));
        running.script.Then([&](QDialog& box) {
            auto* source = ProgressWindow()->findChild<ElidedLabel*>(QStringLiteral("control1009"));
            // ShownText is the shortened form on screen, while text() and the tooltip must still
            // hold the whole path.
            shown = source->ShownText();
            whole = source->text();
            tip = source->toolTip();
            CloseMessage()(box);
        });
        running.script.Then(CloseSummary());
        running.Command(ID_RUN);
        QVERIFY(running.script.Unexpected().isEmpty());
        QCOMPARE(whole, rgb);
        QCOMPARE(tip, rgb);
        // U+2026 is the ellipsis. Together with the next two checks it proves a cut in the middle:
        // the file name survives at the end and the first five characters at the start.
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("the-last-page.eps")), qPrintable(shown));
        QVERIFY2(shown.startsWith(rgb.left(5)), qPrintable(shown));
    }

    void TheRunDialogOffersThePlansFolderInPlaceOfTheStoredDefault()
    {
        TempDir work;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        // Saved once with the stored default "c:": the dialog offers the plan's own folder, and
        // a cancelled run leaves the saved bytes as they were.
        const QString planPath = QString::fromStdString(work.File("booklet.dai"));
        QVERIFY(running.Plan().DoSave(planPath));
        const std::string saved = ReadFile(planPath.toStdString());
        QString offered, browserStart;
        running.script.Then([&](QDialog& dialog) {
            offered = ControlText(dialog, 1000);
            // This click opens the folder browser, which the next queued step answers before
            // control returns here; only then is the run dialog cancelled.
            ClickButton(dialog, 1002);
            ClickButton(dialog, IDCANCEL);
        });
        running.script.Then([&](QDialog& dialog) {
            browserStart =
                QFileInfo(qobject_cast<QFileDialog*>(&dialog)->directory().absolutePath()).canonicalFilePath();
            dialog.reject();
        });
        running.Command(ID_RUN);
        QCOMPARE(offered, QString::fromStdString(work.Path()));
        // Both sides are made canonical, so a temporary folder reached through a symbolic link
        // still compares equal.
        QCOMPARE(browserStart, QFileInfo(QString::fromStdString(work.Path())).canonicalFilePath());
        // The offered folder must not leak into the plan: the stored value stays "c:", and saving
        // again gives the same bytes.
        QCOMPARE(running.Plan().Document().m_outputFolder, std::string("c:"));
        QVERIFY(running.Plan().DoSave(planPath));
        QCOMPARE(ReadFile(planPath.toStdString()), saved);
        QVERIFY(running.script.Unexpected().isEmpty());
    }
};

QObject* MakeRunMessagesTest()
{
    return new RunMessagesTest;
}

#include "RunMessagesTest.moc"
