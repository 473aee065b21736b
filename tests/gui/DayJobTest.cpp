// SPDX-License-Identifier: MIT
// The day's job in the desktop program: the number column after every kind of edit, the run
// that can be stopped and sums itself up, undo over the plan's edits, the questions before a
// change that loses work.
#include "GuiSupport.h"
#include "GuiTests.h"

#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/OpenPlan.h"
#include "app/QtHost.h"
#include "framework/CException.h"
#include "numbering/RunDialogs.h"
#include "plan/CFoliotagDoc.h"
#include "settings/PlacementDialog.h"
#include "support/FailingSystemCall.h"
#include "support/InChild.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"
#include "ui/DroppedFiles.h"
#include "ui/PlanPrinter.h"
#include "ui/RowIcons.h"
#include "ui/SpreadPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <cerrno>
#include <stdexcept>
#include <stop_token>
#include <sys/syscall.h>
#include <thread>

namespace {

// The progress box is known by its template id, 140. Visibility is part of the test because Qt
// also lists top-level windows that are hidden, and a box that has been closed must count as gone.
// Gives null when none is shown.
QWidget* ProgressWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->property("templateId").toInt() == 140)
            return window;
    return nullptr;
}

// Looks the button up by its label, so it works for a window whose buttons have no object names;
// null when no button has that text.
QPushButton* CancelButton(QWidget& window)
{
    for (auto* button : window.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("キャンセル"))
            return button;
    return nullptr;
}

// How the person asks a running work to stop.
enum class StopWay { Button, CloseBox, Escape };

// Sends the request as real input or as a window event, so the dialog's own handling is tested and
// not a shortcut to the stop source.
void AskToStop(QWidget& window, StopWay way)
{
    switch (way) {
    case StopWay::Button:
        QTest::mouseClick(CancelButton(window), Qt::LeftButton);
        break;
    case StopWay::CloseBox: {
        // The close box and Alt+F4 both reach the window as a close request.
        QCloseEvent close;
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack and the window has dealt with it on return.
        QApplication::sendEvent(&window, &close);
        break;
    }
    case StopWay::Escape:
        QTest::keyClick(&window, Qt::Key_Escape);
        break;
    }
}

// Reads one figure out of the run's summary: a line キャンセルしたページ＝3 gives 3. A missing line gives -1,
// so it cannot be mistaken for a count of 0. The label goes into the pattern as it is and must
// hold no characters special to a regular expression.
int Count(const QString& summary, const QString& what)
{
    const auto match = QRegularExpression(what + QStringLiteral("＝(\\d+)")).match(summary);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// What the person sees of a plan and what its numbering is: the rows' texts and the settings
// that do not show in them.
QStringList Fingerprint(const CFoliotagView& view)
{
    const CFoliotagDoc& doc = view.GetDocument();
    QStringList print;
    for (int row = 0; row < view.GetItemCount(); ++row)
        print << RowTexts(view, row).join(QLatin1Char('|'));
    // These three follow the row texts so that an edit of the font size or the binding changes the
    // result as well. An edit touching nothing listed here would look like no edit to the undo
    // test.
    print << QString::number(doc.m_numbering.m_pointSize) << QString::number(doc.m_numbering.m_numberOffset)
          << QString::number(static_cast<int>(doc.m_numbering.m_binding));
    return print;
}

} // namespace

// Each slot starts its own program, and dialog steps are queued before the command that opens the
// dialogs. Many slots set the plan up through the document because it is shorter; the list then
// follows once UpdateAllViews is called or a command redraws it.
class DayJobTest : public QObject {
    Q_OBJECT
private slots:
    void TheNumberColumnFollowsThePlacementDialogAtOnce()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(40));
        CFoliotagView& view = running.View();
        // Selected now to show at the end that redrawing the number column does not lose the row.
        view.SetItemState(7, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        QCOMPARE(view.GetItemText(2, 11), QStringLiteral("3"));
        running.script.Then([](QDialog& dialog) {
            // Numbering starts on page 3 with 1, so every number is the page less 2: page 3
            // carries 1 and page 40 carries 38. Pages 1 and 2 come before the start and show
            // nothing.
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
        // Set back before the load, so that an offset of -4 seen afterwards can only have come
        // from the file.
        doc.m_numbering.m_numberOffset = 0;
        running.script.Then(ChooseFiles({QString::fromStdString(folder.File("body.non"))}));
        running.Command(ID_LOAD_SETTINGS);
        QCOMPARE(view.GetItemText(4, 11), QStringLiteral("1"));
        QCOMPARE(view.GetItemText(3, 11), QString());
        // The font dialog's OK is a change too, with every window of the plan redrawn.
        running.Command(ID_WINDOW_NEW);
        // The new window is now the active one, so View() gives another view of the same plan. The
        // check that follows makes sure two windows are really compared.
        CFoliotagView& second = running.View();
        QVERIFY(&second != &view);
        // Changed behind the views' backs: nothing is redrawn yet. Accepting the font dialog
        // without choosing anything must bring both windows up to date, with page 4 showing 4
        // again.
        doc.m_numbering.m_numberOffset = 0;
        running.script.Then([](QDialog& dialog) { dialog.accept(); });
        running.Command(ID_FONT);
        QCOMPARE(view.GetItemText(3, 11), QStringLiteral("4"));
        QCOMPARE(second.GetItemText(3, 11), QStringLiteral("4"));
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void TheProgressDialogsCancelEscapeAndCloseBoxStopTheWork_data()
    {
        // The way travels as an int, which the test data table takes without the enum being
        // registered as a type of its own.
        QTest::addColumn<int>("way");
        QTest::newRow("キャンセル") << static_cast<int>(StopWay::Button);
        QTest::newRow("close box") << static_cast<int>(StopWay::CloseBox);
        QTest::newRow("Escape") << static_cast<int>(StopWay::Escape);
    }

    void TheProgressDialogsCancelEscapeAndCloseBoxStopTheWork()
    {
        QFETCH(int, way);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        QtHost& host = running.app->Host();
        CProgressDlg progress;
        std::stop_source stop;
        bool shownAfterAsking = false, cancelDisabled = false;
        // RunBeside blocks this function until the work ends, so the request has to come from the
        // event loop it runs meanwhile. The timer queues it there before the work starts.
        QTimer::singleShot(0, [&] {
            QWidget* window = ProgressWindow();
            QVERIFY(window && window->isModal());
            AskToStop(*window, static_cast<StopWay>(way));
            // The dialog stays until the work has ended; its button has done its part.
            shownAfterAsking = window->isVisible();
            // Both facts are noted right after asking, while the box is still up; once RunBeside
            // has returned there is no window left to look at.
            cancelDisabled = !CancelButton(*window)->isEnabled();
        });
        const std::stop_token token = stop.get_token();
        // The work ends on nothing but the stop request. If one of the three ways failed to reach
        // the stop source, this call would not return.
        host.RunBeside(progress, stop, [&] {
            while (!token.stop_requested())
                std::this_thread::yield();
        });
        QVERIFY(stop.stop_requested());
        QVERIFY(shownAfterAsking);
        QVERIFY(cancelDisabled);
        // When the call is over the box is gone and the host is free again, so a next run can
        // start.
        QVERIFY(!ProgressWindow());
        QVERIFY(!host.Busy());
    }

    void WhatTheWorkThrowsReachesTheCallerAndTheScreenIsCalledInTurn()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        QtHost& host = running.app->Host();
        CProgressDlg progress;
        std::stop_source stop;
        bool onGuiThread = false;
        QString caught;
        try {
            host.RunBeside(progress, stop, [&] {
                // The work runs beside the window's thread, and OnScreen carries this part over to
                // it. The work waits for the result, so the flag may be a plain local variable.
                host.OnScreen([&] { onGuiThread = QThread::currentThread() == qApp->thread(); });
                // The exception takes the whole way back: from the screen's thread into the work
                // that called OnScreen, and from there out of RunBeside to the catch below.
                host.OnScreen([] { throw std::runtime_error("screen"); });
            });
        } catch (const std::runtime_error& error) {
            caught = QString::fromUtf8(error.what());
        }
        QVERIFY(onGuiThread);
        QCOMPARE(caught, QStringLiteral("screen"));
        // An exception must close the box just as a normal end does.
        QVERIFY(!ProgressWindow());
    }

    void AWorkThatCannotGetAThreadClosesTheBoxAndSaysSo()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        QtHost& host = running.app->Host();
        // The failing system call is set up inside the child, so the test program can go on making
        // threads. The child reports in text: an empty string is success, any other is what went
        // wrong.
        const std::string failure = InChild(
            [&]() -> std::string {
                // glibc starts a thread with clone3, and with clone where there is none.
                for (const long call : {long{SYS_clone3}, long{SYS_clone}})
                    if (std::string why = FailSystemCall(call, EAGAIN); !why.empty())
                        return why;
                CProgressDlg progress;
                std::stop_source stop;
                // Tells a work that was run some other way, for instance on the calling thread,
                // from one that never ran. The latter is what is expected.
                bool ran = false;
                try {
                    host.RunBeside(progress, stop, [&] { ran = true; });
                    return "RunBeside returned as if the work had run";
                } catch (const CException& error) {
                    // The shortage must arrive as its own kind of error, with a text that names
                    // the thread that could not be started and tells the person to try again.
                    if (error.Kind() != ErrorKind::Resource)
                        return "not a shortage: " + error.Text();
                    if (error.Text().find("スレッドを開始できない") == std::string::npos ||
                        error.Text().find("もう一度") == std::string::npos)
                        return "the message says neither what failed nor what to do: " + error.Text();
                }
                if (ran)
                    return "the work ran";
                // The box is put up around the work, so a start that fails must still take it down
                // and leave the host free.
                if (ProgressWindow() || host.Busy())
                    return "the progress box is still shown";
                return {};
            },
            20);
        QVERIFY2(failure.empty(), failure.c_str());
    }

    void ARunStoppedAtAMessageSumsUpWhatIsOnDisk()
    {
        TempDir work;
        const QString out = QString::fromStdString(work.File("out"));
        QDir().mkpath(out);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(24));
        running.Command(ID_MESSAGE_BOX_PER_PAGE); // a box a page, so the stop comes while one is up
        CFoliotagDoc& doc = running.Plan().Document();
        const QStringList grey = WritePages(work.Path(), 23, "grey");
        const QString rgb = QString::fromStdString(work.File("rgb.eps"));
        WriteRgbPage(rgb.toStdString());
        doc.AssignPaths(0, {grey[0].toStdString()});
        doc.AssignPaths(1, {rgb.toStdString()});
        // The RGB page takes row 1, so the other grey pages move down by one: grey[1] goes to row
        // 2 and grey[22] to row 23. All 24 rows then have a file.
        for (int i = 1; i < 23; ++i)
            doc.AssignPaths(1 + i, {grey[i].toStdString()});
        doc.SetModifiedFlag(false);
        running.script.Then(Answer(134, {{1000, out}}, IDOK));
        // The RGB page's message holds the reports; キャンセル is pressed meanwhile (the workers
        // may have published every page by then: the summary says what is on disk either way).
        running.script.Then([&](QDialog& box) {
            // The message box is up while the work is still under way, so the progress window must
            // be there too. The stop is asked for first and the message closed after it, or the
            // reports would run on.
            QWidget* window = ProgressWindow();
            QVERIFY(window);
            AskToStop(*window, StopWay::Button);
            box.accept();
        });
        QString summary;
        running.script.Then(CloseSummary(&summary));
        running.Command(ID_RUN);
        QVERIFY2(running.script.Unexpected().isEmpty(), qPrintable(running.script.Unexpected().join("; ")));
        QCOMPARE(running.script.Pending(), 0u);
        // The pages reported written are the files there; the others were left alone.
        int written = 0;
        // Pads the page number to three digits, so page 7 is looked for as P007.eps. The files
        // themselves are counted, independent of what the summary claims.
        for (int page = 1; page <= 24; ++page)
            written += QFileInfo::exists(out + QStringLiteral("/P%1.eps").arg(page, 3, 10, QLatin1Char('0'))) ? 1 : 0;
        const int numbered = Count(summary, QStringLiteral("ノンブルを入れたページ"));
        const int copied = Count(summary, QStringLiteral("そのままコピーしたページ"));
        const int cancelled = Count(summary, QStringLiteral("キャンセルしたページ"));
        // These two are certain in any timing: the stop comes at the RGB page's own message, so
        // that page is done, and the grey page before it is done as well.
        QCOMPARE(copied, 1);
        QVERIFY(numbered >= 1);
        QCOMPARE(numbered + copied, written);
        // Every page falls under one of the three figures, with none left out or counted twice.
        QCOMPARE(numbered + copied + cancelled, 24);
        // The opening line about cancelling depends on whether a page was really cancelled. If all
        // pages were written before the stop took effect, the summary must not begin with it.
        QCOMPARE(summary.startsWith(QStringLiteral("実行をキャンセルしました。")), cancelled > 0);
        // A run alone leaves the plan as it was, but for the folder chosen.
        QCOMPARE(doc.m_outputFolder, out.toStdString());
    }

    void APreflightWarningShowsAnAmberBookAndItsTextInTheTip()
    {
        TempDir work;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        CFoliotagDoc& doc = view.GetDocument();
        const QStringList grey = WritePages(work.Path(), 1, "grey");
        doc.AssignPaths(2, {grey[0].toStdString()});
        doc.UpdateAllViews(nullptr, 0, nullptr);
        QCOMPARE(view.GetItemImage(2), static_cast<int>(RowIconReady));
        // A resolution no page has: every page with a file is short of it.
        doc.m_numbering.m_minDpi = 5000;
        doc.UpdateAllViews(nullptr, 0, nullptr);
        QCOMPARE(view.GetItemImage(2), kPreflightIcon);
        QCOMPARE(view.GetItemImage(3), static_cast<int>(RowIconEmpty));
        // The icon's column and the number's column are both tried, since the person may point at
        // either one for the reason.
        for (const int column : {0, 11})
            QVERIFY2(view.CellToolTip(2, column).contains(QStringLiteral("注意: 解像度")),
                     qPrintable(view.CellToolTip(2, column)));
        // A page with no file has no resolution to fall short, so neither its icon nor its tip may
        // change.
        QVERIFY(!view.CellToolTip(3, 11).contains(QStringLiteral("注意")));
    }

    void APageWithoutItsNumberShowsNoneEverywhereAndAMissingFileSaysSo()
    {
        TempDir work;
        const QString out = QString::fromStdString(work.File("out"));
        QDir().mkpath(out);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        running.Command(ID_MESSAGE_BOX_PER_PAGE);
        CFoliotagView& view = running.View();
        CFoliotagDoc& doc = view.GetDocument();
        const QStringList grey = WritePages(work.Path(), 2, "grey");
        const QString rgb = QString::fromStdString(work.File("rgb.eps"));
        WriteRgbPage(rgb.toStdString());
        doc.AssignPaths(2, {grey[0].toStdString()});
        doc.AssignPaths(3, {rgb.toStdString()});
        doc.AssignPaths(4, {grey[1].toStdString()});
        // Removed after it was assigned, then analysed again: the page keeps its path while the
        // file behind it is gone. That is another case than a format that cannot be numbered, and
        // the column tells the two apart.
        QVERIFY(QFile::remove(grey[1]));
        doc.AnalysePage(4);
        doc.UpdateAllViews(nullptr, 0, nullptr);
        QCOMPARE(view.GetItemText(2, 11), QStringLiteral("3"));
        QCOMPARE(view.GetItemText(3, 11), QStringLiteral("なし（処理できない形式）"));
        QCOMPARE(view.GetItemText(4, 11), QStringLiteral("なし（ファイルがありません）"));
        // The tip says why, in the list's words.
        QVERIFY2(view.CellToolTip(4, 11).contains(QStringLiteral("ファイルかフォルダーがありません")),
                 qPrintable(view.CellToolTip(4, 11)));
        QVERIFY(view.CellToolTip(3, 11).contains(QStringLiteral("RGB")));

        // The spread of pages 4 and 5 (indexes 3 and 4): neither header names a number.
        QStringList captions;
        running.script.Then([&](QDialog& dialog) {
            auto& spread = static_cast<SpreadPreviewDialog&>(dialog);
            spread.ShowSpread(SpreadOf(3));
            // Both sides are read and sorted further down, because the binding decides which page
            // lies on the left.
            captions << spread.SideCaption(true) << spread.SideCaption(false);
            dialog.accept();
        });
        view.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        running.Command(ID_SPREAD_PREVIEW);
        captions.sort();
        QCOMPARE(captions, (QStringList{QStringLiteral("ページ 4 ─ ノンブルなし（処理できない形式）"),
                                        QStringLiteral("ページ 5 ─ ノンブルなし（ファイルがありません）")}));

        // The run's message about the missing file says what is wrong in Japanese.
        QStringList messages;
        running.script.Then(Answer(134, {{1000, out}}, IDOK));
        // Two boxes are expected, for the RGB page and for the missing file, as the plan has a
        // message box per page switched on. The grey page gives none.
        for (int i = 0; i < 2; ++i)
            running.script.Then([&](QDialog& box) {
                messages << MessageText(box);
                box.accept();
            });
        running.script.Then(CloseSummary());
        running.Command(ID_RUN);
        QVERIFY2(running.script.Unexpected().isEmpty(), qPrintable(running.script.Unexpected().join("; ")));
        // Picks the message that names the missing file, whichever came first. If there is none,
        // value(0) is an empty string and the next check fails with all messages shown.
        const QString missing = messages.filter(grey[1]).value(0);
        QVERIFY2(missing.contains(QStringLiteral("ファイルかフォルダーがありません")), qPrintable(messages.join("|")));
        // The label for the reason must be followed by some text, neither by a line break nor by
        // the end of the message.
        QVERIFY(!missing.contains(QStringLiteral("理由＝\n")) && !missing.endsWith(QStringLiteral("理由＝")));
    }

    void EveryEditIsUndoneAndRedoneStepByStepFromTheKeys()
    {
        TempDir work;
        const QStringList grey = WritePages(work.Path(), 2, "grey");
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        CFoliotagDoc& doc = view.GetDocument();
        OpenPlan& plan = running.Plan();
        // With false the call asks whether the command can be used and does not carry it out. The
        // loops below depend on that, as they ask before each key and then expect to have moved by
        // a single step.
        QVERIFY(!plan.OnCmdMsg(ID_EDIT_UNDO, false) && !plan.OnCmdMsg(ID_EDIT_REDO, false));
        const auto select = [&](int row) {
            view.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        };
        // states[0] is the plan as it was opened, and every edit adds one entry, so states[n] is
        // what the person sees after n edits.
        std::vector<QStringList> states{Fingerprint(view)};
        const auto noted = [&] {
            // An edit that leaves the fingerprint unchanged would make its undo impossible to
            // check, so each one has to differ from the state before it. The message gives the
            // number of the step.
            QVERIFY2(Fingerprint(view) != states.back(), qPrintable(QString::number(states.size())));
            states.push_back(Fingerprint(view));
        };

        select(4);
        running.script.Then(Answer(131, {{1000, QStringLiteral("扉")}}, IDOK));
        running.Command(ID_WRITE_COMMENT);
        noted();
        select(2);
        running.script.Then(ChooseFiles({grey[0]}));
        running.Command(ID_SPECIFY_SOURCE_FILE);
        noted();
        // A drop on a row with a file asks first.
        QString replaceQuestion;
        running.script.Then(AnswerYes(&replaceQuestion));
        view.DropFiles(SortDroppedFiles({QUrl::fromLocalFile(grey[1])}), 2);
        QVERIFY2(replaceQuestion.contains(QStringLiteral("ページ 3 から 1 ページの元ファイルを置き換えますか")),
                 qPrintable(replaceQuestion));
        noted();
        QString clearQuestion;
        running.script.Then(AnswerYes(&clearQuestion));
        // Row 2 is still selected from before, so the clear acts on the file that was just dropped
        // there, and the question must name that file.
        running.Command(ID_EDIT_CLEAR);
        QVERIFY(clearQuestion.contains(grey[1]));
        noted();
        // The next edits come from the keyboard, and shortcuts reach only an active window.
        QVERIFY(running.Activate());
        select(5);
        QTest::keyClick(&view, Qt::Key_B, Qt::ControlModifier);
        noted();
        QTest::keyClick(&view, Qt::Key_H, Qt::ControlModifier);
        noted();
        running.script.Then([](QDialog& dialog) {
            SetControlText(dialog, CPlacementDlg::kStartPageId, QStringLiteral("3"));
            SetControlText(dialog, CPlacementDlg::kStartNumberId, QStringLiteral("1"));
            ClickButton(dialog, IDOK);
        });
        running.Command(ID_POSITION);
        noted();
        running.script.Then([](QDialog& dialog) {
            auto& fonts = static_cast<QFontDialog&>(dialog);
            QFont chosen(QStringLiteral("DejaVu Sans"));
            chosen.setPointSize(9);
            fonts.setCurrentFont(chosen);
            dialog.accept();
        });
        running.Command(ID_FONT);
        noted();
        // A second plan writes the settings file, so the offset of 5 gets into the plan under test
        // through the load command and leaves no trace in its undo list before that.
        CFoliotagDoc other(running.app->Host());
        other.m_numbering.m_numberOffset = 5;
        other.WriteSettings(work.File("five.non"));
        running.script.Then(ChooseFiles({QString::fromStdString(work.File("five.non"))}));
        running.Command(ID_LOAD_SETTINGS);
        noted();
        running.script.Then([](QDialog& dialog) {
            // Changing the binding in the spread preview edits the plan too. It is the last edit,
            // so it is the step the menu names below.
            static_cast<SpreadPreviewDialog&>(dialog).SetBinding(Binding::Left);
            dialog.accept();
        });
        running.Command(ID_SPREAD_PREVIEW);
        noted();
        // The opened plan and ten edits: comment, source file, drop, clear, two key commands,
        // placement, font, loaded settings and binding. An edit split into two steps, or two
        // joined in one, would show up in the loops that follow.
        QCOMPARE(states.size(), 11u);
        // The menu names the step 元に戻す takes back.
        running.Frame().UpdateCommandUI();
        QMenu* edit = running.Frame().Menus(129)[1];
        QCOMPARE(edit->actions()[0]->text(), QStringLiteral("元に戻す(&U): 綴じ\tCtrl+Z"));
        QCOMPARE(edit->actions()[1]->text(), QStringLiteral("やり直し(&Y)\tCtrl+Y"));
        QVERIFY(running.script.Unexpected().isEmpty());

        // Ctrl+Z goes back one edit at a time to the plan as it was opened, unmodified again.
        QVERIFY(running.Activate());
        // The condition lowers back before the body runs. With eleven states it starts at 10, so
        // the body sees 9 down to 0, ten undos that end at the opened plan.
        for (std::size_t back = states.size() - 1; back-- > 0;) {
            QVERIFY(plan.OnCmdMsg(ID_EDIT_UNDO, false));
            QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(Fingerprint(view), states[back]);
        }
        // At the bottom there is nothing more to undo, and the plan counts as unmodified although
        // it went through ten edits.
        QVERIFY(!plan.OnCmdMsg(ID_EDIT_UNDO, false));
        QVERIFY(!doc.IsModified());
        // Ctrl+Y and Ctrl+Shift+Z go forward again.
        for (std::size_t forward = 1; forward < states.size(); ++forward) {
            QVERIFY(plan.OnCmdMsg(ID_EDIT_REDO, false));
            // Odd steps use Ctrl+Y and even ones Ctrl+Shift+Z, so both keys for redo are tried
            // within the one pass.
            QTest::keyClick(&view, forward % 2 ? Qt::Key_Y : Qt::Key_Z,
                            forward % 2 ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(Fingerprint(view), states[forward]);
        }
        QVERIFY(doc.IsModified());
        QCOMPARE(doc.m_numbering.m_binding, Binding::Left);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void ClearAndADropOnAFileAskFirstAndNoKeepsTheRow()
    {
        TempDir work;
        const QStringList grey = WritePages(work.Path(), 2, "grey");
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        CFoliotagDoc& doc = view.GetDocument();
        doc.AssignPaths(3, {grey[0].toStdString()});
        doc.UpdateAllViews(nullptr, 0, nullptr);
        // The set-up above changed the plan, so the flag is cleared here; if it is set at the end,
        // a refused question has set it.
        doc.SetModifiedFlag(false);
        view.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        const auto no = [](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            // No has to be the default button, so that pressing Enter without reading loses
            // nothing. The check runs for the clear and for the drop, as both use this step.
            QVERIFY(box && box->defaultButton() == box->button(QMessageBox::No));
            box->button(QMessageBox::No)->click();
        };
        running.script.Then(no);
        running.Command(ID_EDIT_CLEAR);
        running.script.Then(no);
        view.DropFiles(SortDroppedFiles({QUrl::fromLocalFile(grey[1])}), 3);
        QCOMPARE(view.GetItemText(3, 3), grey[0]);
        QVERIFY(!doc.IsModified());
        // A refused change must not leave a step behind, or the person's next undo would seem to
        // do nothing.
        QVERIFY(!running.Plan().OnCmdMsg(ID_EDIT_UNDO, false));
        // An empty row is cleared, and dropped on, without a question.
        view.DropFiles(SortDroppedFiles({QUrl::fromLocalFile(grey[1])}), 4);
        QCOMPARE(view.GetItemText(4, 3), grey[1]);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void ARunOverOutputsAsksHowManyAndTheCheckBoxStopsTheQuestionForThePlan()
    {
        TempDir work;
        const QString out = QString::fromStdString(work.File("out"));
        QDir().mkpath(out);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(6));
        CFoliotagDoc& doc = running.Plan().Document();
        const QStringList grey = WritePages(work.Path(), 3, "grey");
        doc.AssignPaths(0, {grey[0].toStdString(), grey[1].toStdString(), grey[2].toStdString()});
        // Queues the run dialog's answer first, then whatever dialogs the case expects, and starts
        // the run last. The caller lists exactly the dialogs that come after the run dialog.
        const auto run = [&](const std::vector<ModalScript::Step>& between) {
            running.script.Then(Answer(134, {{1000, out}}, IDOK));
            for (const auto& step : between)
                running.script.Then(step);
            running.Command(ID_RUN);
        };
        run({CloseSummary()});
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/P003.eps")));
        // Two of the three outputs remain, so the question must speak of 2 and not of the three
        // pages to be written. The missing file also shows later whether a run wrote anything.
        QFile::remove(out + QStringLiteral("/P003.eps"));

        // No: nothing is written, and no summary comes.
        QString question;
        bool offered = false;
        // No summary step is queued after this one: answering No ends the command, and a summary
        // would be reported as unexpected.
        run({[&](QDialog& dialog) {
            question = MessageText(dialog);
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            QVERIFY(box && box->checkBox());
            offered = box->checkBox()->text().contains(QStringLiteral("このプランでは次から確認しない"));
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            box->button(QMessageBox::No)->click();
        }});
        QVERIFY2(question.contains(QStringLiteral("すでに 2 個あります。置き換えますか？")), qPrintable(question));
        QVERIFY(offered);
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/P003.eps")));
        // Yes with the box ticked: replaced now, and the plan's next runs ask no more.
        run({[](QDialog& dialog) {
                 auto* box = qobject_cast<QMessageBox*>(&dialog);
                 QVERIFY(box && box->checkBox());
                 box->checkBox()->setChecked(true);
                 box->button(QMessageBox::Yes)->click();
             },
             CloseSummary()});
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/P003.eps")));
        // All three outputs exist by now, so without the ticked box this run would have to ask.
        // Only a summary is queued, and a question would upset that order.
        run({CloseSummary()});
        QVERIFY2(running.script.Unexpected().isEmpty(), qPrintable(running.script.Unexpected().join("; ")));
        QCOMPARE(running.script.Pending(), 0u);
    }

    void ColumnsShowTheirValuesWholeUntilThePersonSizesOne()
    {
        TempDir work;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        CFoliotagDoc& doc = view.GetDocument();
        const QStringList grey = WritePages(work.Path(), 1, "grey");
        // A cell is whole when the column holds the text's width plus the inset on both sides.
        // This is measured with the view's own font, so it holds whatever font the machine has.
        const auto whole = [&](int row, int column) {
            const int needed =
                view.fontMetrics().horizontalAdvance(view.GetItemText(row, column)) + 2 * CListViewEx::kCellInset;
            return view.GetColumnWidth(column) >= needed;
        };
        const auto headerWhole = [&](int column) {
            const QString text = view.model()->headerData(column, Qt::Horizontal).toString();
            return view.GetColumnWidth(column) >= view.header()->fontMetrics().horizontalAdvance(text);
        };
        for (int column = 1; column < view.GetColumnCount(); ++column)
            QVERIFY2(headerWhole(column), qPrintable(QString::number(column)));
        view.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        running.script.Then(ChooseFiles({grey[0]}));
        running.Command(ID_SPECIFY_SOURCE_FILE);
        // Starts at column 4, after the comment and the file name. A full path can be very long,
        // and no promise is made here that it fits.
        for (int column = 4; column < view.GetColumnCount(); ++column)
            QVERIFY2(whole(2, column), qPrintable(view.GetItemText(2, column)));
        // Once the person gives a column its width, the program leaves it.
        view.header()->resizeSection(9, 40);
        doc.m_pages[5]->m_comment = std::string(80, 'x');
        // The plan changes after that choice, and column 9 must still be 40 wide, even if its
        // texts no longer fit.
        doc.SetModifiedFlag(true);
        QCOMPARE(view.GetColumnWidth(9), 40);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void RememberedWidthsGoByNameAndOneThatWouldCutIsFittedAgain()
    {
        TempDir work;
        const QStringList grey = WritePages(work.Path(), 1, "grey");
        const QString plan = QString::fromStdString(work.File("widths.dai"));
        // Looks a column up by its header text, since the widths are meant to follow the names and
        // not the positions. Gives -1 when no header matches.
        const auto column = [](const CFoliotagView& view, const QString& name) {
            for (int c = 0; c < view.GetColumnCount(); ++c)
                if (view.model()->headerData(c, Qt::Horizontal).toString() == name)
                    return c;
            return -1;
        };
        {
            RunningApp running;
            QVERIFY(running.StartWithNewPlan(8));
            CFoliotagDoc& doc = running.Plan().Document();
            doc.AssignPaths(2, {grey[0].toStdString()});
            // An unnumbered page puts words into the number column in place of digits, so that
            // column needs more room than a number would.
            doc.m_pages[4]->m_unnumbered = 1;
            doc.UpdateAllViews(nullptr, 0, nullptr);
            QVERIFY(running.Plan().DoSave(plan));
            // The person narrows ノンブル until it cuts, and widens コメント.
            CFoliotagView& view = running.View();
            // 12 pixels cannot hold the texts of this column, so this remembered width must not be
            // used as it is. The 333 for the comments is wide enough and has to come back exactly.
            view.header()->resizeSection(column(view, QStringLiteral("ノンブル")), 12);
            view.header()->resizeSection(column(view, QStringLiteral("コメント")), 333);
            running.Command(ID_APP_EXIT);
        }
        // The first program has left through its exit command and its scope is closed, so whatever
        // it remembers is stored before this one starts with the saved plan.
        RunningApp again(false);
        QVERIFY(again.Start({plan}));
        CFoliotagView& view = again.View();
        const int number = column(view, QStringLiteral("ノンブル"));
        // Greater than 0 rules out both a name that was not found, -1, and the icon column.
        QVERIFY(number > 0);
        const QFontMetrics metrics = view.fontMetrics();
        for (int row = 0; row < view.GetItemCount(); ++row)
            QVERIFY2(view.GetColumnWidth(number) >=
                         metrics.horizontalAdvance(view.GetItemText(row, number)) + 2 * CListViewEx::kCellInset,
                     qPrintable(view.GetItemText(row, number)));
        QVERIFY(view.GetColumnWidth(number) >=
                view.header()->fontMetrics().horizontalAdvance(QStringLiteral("ノンブル")));
        QCOMPARE(view.GetColumnWidth(column(view, QStringLiteral("コメント"))), 333);
        QVERIFY(again.script.Unexpected().isEmpty());
    }

    void AlignmentIsChosenFromItsListAndNothingTypedIsTaken()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagDoc& doc = running.Plan().Document();
        QStringList entries;
        bool editable = true;
        running.script.Then([&](QDialog& dialog) {
            auto* align = dialog.findChild<QComboBox*>(QStringLiteral("control%1").arg(CPlacementDlg::kAlignId));
            QVERIFY(align);
            editable = align->isEditable();
            for (int i = 0; i < align->count(); ++i)
                entries << align->itemText(i);
            // Typed before an entry is chosen, to show that the letters go nowhere: the list still
            // has its four entries, and entry 3, 外側, is what the plan stores.
            QTest::keyClicks(align, QStringLiteral("xyz"));
            align->setCurrentIndex(3);
            ClickButton(dialog, IDOK);
        });
        running.Command(ID_POSITION);
        QVERIFY(!editable);
        QCOMPARE(entries, (QStringList{"左端", "中央", "右端", "外側"}));
        QCOMPARE(doc.m_numbering.m_numberAlign, NumberAlign::Outside);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void TheProofStartsInThePlansFolderCanReadTheCopiesAndSaysWhereItWent()
    {
        TempDir work;
        const QString folder = QString::fromStdString(work.File("job"));
        const QString copies = QString::fromStdString(work.File("copies"));
        QDir().mkpath(folder);
        QDir().mkpath(copies);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        CFoliotagDoc& doc = running.Plan().Document();
        const QStringList grey = WritePages(work.Path(), 2, "grey");
        doc.AssignPaths(0, {grey[0].toStdString(), grey[1].toStdString()});
        // Gives the plan a path, and with it a folder of its own, without saving it. The proof
        // dialogs are expected to start in that folder.
        doc.SetPathName(folder.toStdString() + "/job.dai");
        doc.m_numbering.m_binding = Binding::Left; // as the spread preview left it
        // This run makes the copies that the proof reads later.
        running.script.Then(Answer(134, {{1000, copies}}, IDOK)).Then(CloseSummary());
        running.Command(ID_RUN);
        // The run stored its output folder in the plan. Putting "c:" back makes the proof dialog
        // fall back to the plan's folder, and the test then has to point it at the copies by hand.
        doc.m_outputFolder = "c:";

        const QString pdf = folder + QStringLiteral("/proof.pdf");
        QString startedIn, offeredFolder, refusal, written;
        int binding = -1;
        running.script
            .Then([&](QDialog& dialog) {
                binding = dialog.findChild<QComboBox*>(QStringLiteral("binding"))->currentIndex();
                // Entry 1 takes the pages from the copies in the output folder and not from the
                // sources; the closing message is checked for saying so.
                dialog.findChild<QComboBox*>(QStringLiteral("proofSource"))->setCurrentIndex(1);
                auto* after = dialog.findChild<QLineEdit*>(QStringLiteral("afterFolder"));
                offeredFolder = after->text();
                after->setText(copies + QStringLiteral("/none"));
                // A folder that is not there is refused, the dialog kept open.
                dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                QVERIFY(dialog.isVisible());
                after->setText(copies);
                dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            })
            .Then(CloseMessage(&refusal));
        running.script.Then([&](QDialog& dialog) {
            startedIn = static_cast<QFileDialog&>(dialog).directory().absolutePath();
            // ChooseFiles makes a step, which is called here directly, so that the folder the
            // dialog started in can be read before a file is chosen.
            ChooseFiles({pdf})(dialog);
        });
        running.script.Then(CloseSummary(&written));
        running.Command(ID_PROOF_SHEET);
        QVERIFY2(running.script.Unexpected().isEmpty(), qPrintable(running.script.Unexpected().join("; ")));
        QCOMPARE(binding, 1);
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link, which makes two spellings of the same place.
        QCOMPARE(QFileInfo(startedIn).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
        QCOMPARE(QFileInfo(offeredFolder).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
        QVERIFY2(refusal.contains(QStringLiteral("がありません")), qPrintable(refusal));
        QVERIFY(QFileInfo::exists(pdf));
        QVERIFY2(written.contains(pdf) && written.contains(QStringLiteral("出力先フォルダのコピーから")),
                 qPrintable(written));
        // The plan is as it was.
        QCOMPARE(doc.m_outputFolder, std::string("c:"));
    }

    void TheFirstPlanFillsTheFrameAndTheWindowMenuListsTheWindows()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        QTRY_VERIFY(running.Active()->isMaximized());
        running.Command(ID_WINDOW_NEW);
        CChildFrame* second = running.Active();
        QMenu* windows = running.Frame().Menus(129)[4];
        // The window list is filled when the menu is about to open. The menu is never shown here,
        // so the signal is sent by hand.
        emit windows->aboutToShow();
        const QStringList texts = MenuTexts(*windows);
        // The list is the tail of the menu: a separator and one numbered entry a window. The check
        // mark belongs to the active window, which is the second one.
        QCOMPARE(texts.mid(texts.size() - 3),
                 (QStringList{"-", QStringLiteral("&1 Fotag1:1"), QStringLiteral("&2 Fotag1:2")}));
        QVERIFY(windows->actions().back()->isChecked());
        QVERIFY(!windows->actions()[windows->actions().size() - 2]->isChecked());
        // Choosing an entry brings its window forward; the list is made anew each time.
        windows->actions()[windows->actions().size() - 2]->trigger();
        QVERIFY(running.Active() != second);
        emit windows->aboutToShow();
        // The same length after a second opening shows that the old entries were taken out and not
        // added to.
        QCOMPARE(MenuTexts(*windows).size(), texts.size());
    }

    void EnterPressesOkOnceTheFolderChooserHasClosed()
    {
        TempDir work;
        const QString out = QString::fromStdString(work.File("out"));
        QDir().mkpath(out);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        bool accepted = false;
        running.script.Then([&](QDialog& dialog) {
            auto* browse = dialog.findChild<QPushButton*>(QStringLiteral("control%1").arg(CRunDlg::kBrowseId));
            browse->setFocus();
            // The folder chooser opens inside this click, and the next queued step closes it
            // before the click returns. The focus is then still on the browse button, and Return
            // has to press OK and not open the chooser again.
            browse->click();
            QTest::keyClick(browse, Qt::Key_Return);
            accepted = dialog.result() == QDialog::Accepted;
        });
        running.script.Then(ChooseFolder(out)).Then(CloseSummary());
        running.Command(ID_RUN);
        QVERIFY(accepted);
        QCOMPARE(running.Plan().Document().m_outputFolder, out.toStdString());
        QVERIFY2(running.script.Unexpected().isEmpty(), qPrintable(running.script.Unexpected().join("; ")));
    }

    void ThePrintedListHasTheNumberColumn()
    {
        TempDir work;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagDoc& doc = running.Plan().Document();
        // The offset is added to the page number, so page 8 should be printed with 18. Page 6 is
        // marked unnumbered and should be printed with words.
        doc.m_numbering.m_numberOffset = 10;
        doc.m_pages[5]->m_unnumbered = 1;
        const QString pdf = QString::fromStdString(work.File("list.pdf"));
        {
            // The writer lives in a block of its own, so the PDF is finished and closed before
            // another program reads it.
            QPdfWriter writer(pdf);
            writer.setPageOrientation(QPageLayout::Landscape);
            QCOMPARE(PrintPlan(doc, QStringLiteral("Fotag1"), writer), 1);
        }
        // The last argument, "-", sends the text to standard output, where it is caught and
        // searched. -layout keeps the columns side by side.
        const ProgramOutcome text = RunProgram("/usr/bin/pdftotext", {"-layout", pdf.toStdString(), "-"}, work.Path());
        const QString shown = QString::fromStdString(text.out);
        QVERIFY2(shown.contains(QStringLiteral("ノンブル")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("ノンブルなし")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("18")), qPrintable(shown)); // page 8 carries 18
    }

    void TheSpreadsZoomHasNoScrollBarAndThePictureKeepsItsHeight()
    {
        TempDir work;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagDoc& doc = running.Plan().Document();
        // The files go to pages 2 and 4, so the spreads compared below differ: some sides have a
        // picture, others a note in its place.
        const QStringList grey = WritePages(work.Path(), 2, "grey");
        doc.AssignPaths(1, {grey[0].toStdString()});
        doc.AssignPaths(3, {grey[1].toStdString()});
        doc.m_pages[3]->m_unnumbered = 1; // its note is another text than the empty page's
        SpreadPreviewDialog dialog(doc, 1, running.Active());
        dialog.resize(900, 700);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Collects the heights of the picture areas, which are then compared between spreads. A
        // note of another length or a missing picture must not push them up or down.
        const auto heights = [&] {
            QList<int> found;
            for (auto* picture : dialog.findChildren<QWidget*>(QStringLiteral("sidePicture")))
                found << picture->height();
            return found;
        };
        const QList<int> first = heights();
        auto* frame = dialog.findChild<QScrollArea*>(QStringLiteral("numberZoomFrame"));
        QVERIFY(frame);
        QVERIFY(!frame->verticalScrollBar()->isVisible());
        dialog.ShowSpread(2);
        // Lets the pending layout work finish; without it the heights measured could still be
        // those of the spread before.
        QCoreApplication::processEvents();
        QCOMPARE(heights(), first);
        dialog.ShowSpread(0);
        QCoreApplication::processEvents();
        QCOMPARE(heights(), first);
    }

    void UndoBackToTheSavedPlanLeavesItUnmodified()
    {
        TempDir work;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        CFoliotagDoc& doc = view.GetDocument();
        OpenPlan& plan = running.Plan();
        view.SetItemState(4, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // The first of two edits: row 4 becomes unnumbered, and the plan is saved in that state.
        // The saved plan is therefore one step up the undo list, not at its bottom.
        running.Command(ID_UNNUMBERED);
        QVERIFY(plan.DoSave(QString::fromStdString(work.File("job.dai"))));
        QVERIFY(!doc.IsModified());
        // The same command switches the mark off again, so the plan now differs from the file.
        // Undoing it returns to what was saved, and the plan is unmodified again.
        running.Command(ID_UNNUMBERED);
        QVERIFY(doc.IsModified());
        running.Command(ID_EDIT_UNDO);
        QVERIFY(!doc.IsModified());
        QVERIFY(doc.m_pages[4]->m_unnumbered);
        // Back past the save is a change again.
        running.Command(ID_EDIT_UNDO);
        // The flag measures the distance to the saved state, not to the start: with every edit
        // undone the page is numbered, but in the file it is not.
        QVERIFY(doc.IsModified());
        QVERIFY(!doc.m_pages[4]->m_unnumbered);
        QVERIFY(ShownTitle(*running.Active()).endsWith(QLatin1Char('*')));
        QVERIFY(running.script.Unexpected().isEmpty());
    }
};

// As with the other test object, the caller owns what it gets, since no parent is set.
QObject* MakeDayJobTest()
{
    return new DayJobTest;
}

#include "DayJobTest.moc"
