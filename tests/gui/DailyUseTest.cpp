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
#include "plan/PlanDialogs.h"
#include "plan/RowRule.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"

#include "app/QtHost.h"
#include "app/TemplateDialog.h"
#include "framework/LogFont.h"
#include "framework/PageMessage.h"
#include "numbering/RunDialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QHeaderView>
#include <QMdiArea>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// Each slot is a test on its own, building the window, host or whole program it needs. Where a
// command opens a modal dialog, the answer is queued in the script beforehand, because the command
// returns after the dialog has closed. Steps fill local variables through references, and the test
// checks those afterwards.
class DailyUseTest : public QObject {
    Q_OBJECT
private slots:
    void ModifiedMarkStaysInTheTitleOfAMaximisedPlan()
    {
        // Qt warns about a missing "[*]" placeholder when a window is marked modified and its
        // title has no place for the mark. Set before the program starts, this turns such a
        // warning into a failure anywhere in the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("placeholder")));
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        running.Active()->showMaximized();
        QTRY_VERIFY(running.Active()->isMaximized());
        QCOMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1"));
        running.View().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        running.script.Then(AnswerYes());
        running.Command(ID_EDIT_CLEAR);
        QTRY_COMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1*"));
        // Qt merges a maximised sub-window's title into the main window's, so leaving and
        // re-entering that state can rebuild the title. The star has to survive both switches.
        running.Active()->showNormal();
        QTRY_COMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1*"));
        running.Active()->showMaximized();
        QTRY_COMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1*"));
        // The mark must also go while the plan is still maximised. The flag is dropped on the
        // document, then the frame titles are refreshed by an explicit call.
        running.Plan().Document().SetModifiedFlag(false);
        running.Plan().UpdateFrameTitles();
        QTRY_COMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1"));
    }

    void WindowColumnsAndFoldersAreKeptForTheNextStart()
    {
        TempDir folder;
        const QString plan = QString::fromStdString(folder.File("booklet.dai"));
        QRect place;
        {
            // The inner scope ends the first program before the second is built, so what the
            // second one shows has to come from what the first one stored.
            RunningApp running;
            QVERIFY(running.StartWithNewPlan(8));
            QVERIFY(running.Plan().DoSave(plan));
            running.Frame().setGeometry(40, 30, 700, 480);
            QTRY_COMPARE(running.Frame().size(), QSize(700, 480));
            // The place is read back after the resize has settled, since the window system may put
            // the window somewhere other than the point asked for.
            place = running.Frame().geometry();
            running.View().header()->resizeSection(CFoliotagView::kSourcePathColumn, 420);
            running.Active()->showMaximized();
            // The first file dialog is roomy; it is made smaller and opens the plan's folder.
            QSize first;
            // The size is noted before the dialog is shrunk, so it is the one offered at a first
            // opening. The shrinking comes before the accept, so that 620 by 420 is the size the
            // dialog closes with.
            running.script.Then([&](QDialog& dialog) {
                first = dialog.size();
                auto& files = static_cast<QFileDialog&>(dialog);
                dialog.resize(620, 420);
                files.setDirectory(folder.Path().c_str());
                files.selectFile(plan);
                dialog.accept();
            });
            running.Command(ID_FILE_OPEN);
            QVERIFY(first.width() >= 600 && first.height() >= 400);
            // Leaving by the exit command takes the way a person would. A question that no step
            // was queued for, such as one about saving, would show up in the next check.
            running.Command(ID_APP_EXIT);
            QVERIFY(running.script.Unexpected().isEmpty());
        }
        RunningApp again(false);
        QVERIFY(again.StartWithNewPlan(8));
        QCOMPARE(again.Frame().geometry(), place);
        QTRY_VERIFY(again.Active()->isMaximized());
        QCOMPARE(again.View().GetColumnWidth(CFoliotagView::kSourcePathColumn), 420);
        QString opened;
        QSize size;
        // Folder and size are read as the dialog opens, before anything touches them. Rejecting it
        // leaves the second program's plan in place.
        again.script.Then([&](QDialog& dialog) {
            opened = static_cast<QFileDialog&>(dialog).directory().absolutePath();
            size = dialog.size();
            dialog.reject();
        });
        again.Command(ID_FILE_OPEN);
        // The expected path is canonical, with links resolved, so a temporary folder reached
        // through a link still compares equal to the one the dialog shows.
        QCOMPARE(opened, QDir(folder.Path().c_str()).canonicalPath());
        QCOMPARE(size, QSize(620, 420));
    }

    void FileDialogNamesThePlansType()
    {
        TempDir folder;
        const QString plan = QString::fromStdString(folder.File("booklet.dai"));
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        QVERIFY(running.Plan().DoSave(plan));
        QString type;
        running.script.Then([&](QDialog& dialog) {
            auto& files = static_cast<QFileDialog&>(dialog);
            files.setDirectory(folder.Path().c_str());
            // The model belongs to Qt's own file dialog; a native one would have none to find. It
            // reads folders in the background, hence the waits for the entry and then for its type
            // text.
            auto* model = dialog.findChild<QFileSystemModel*>();
            QVERIFY(model);
            QTRY_VERIFY(model->index(plan).isValid());
            QTRY_VERIFY(!model->type(model->index(plan)).isEmpty());
            type = model->type(model->index(plan));
            dialog.reject();
        });
        running.Command(ID_FILE_OPEN);
        QCOMPARE(type, QStringLiteral("Fotag ﾌｧｲﾙ"));
    }

    void FontDialogKeepsTheUprightFace()
    {
        QWidget owner;
        owner.show();
        QtHost host;
        host.SetMainWindow(&owner);
        ModalScript script;
        QFont shown;
        script.Then([&](QDialog& dialog) {
            shown = static_cast<QFontDialog&>(dialog).currentFont();
            dialog.accept();
        });
        // By the LOGFONT convention a negative height is the character height without internal
        // leading, and weight 400 is the normal weight. The structure goes in as the starting font
        // and comes back as the chosen one.
        LogFont font;
        font.SetFaceName("DejaVu Sans");
        font.lfHeight = -16;
        font.lfWeight = 400;
        int tenths = 0;
        QVERIFY(host.FontDialog(font, tenths));
        QCOMPARE(shown.family(), QStringLiteral("DejaVu Sans"));
        // The style name is checked besides italic(), because the two can disagree: a face named
        // Oblique may be picked while the flag still reads false.
        QVERIFY2(!shown.styleName().contains(QStringLiteral("Oblique")), qPrintable(shown.styleName()));
        QCOMPARE(shown.italic(), false);
        QCOMPARE(font.lfItalic, 0);
        QCOMPARE(font.lfWeight, 400);
    }

    void SelectedRowsBookKeepsItsColour()
    {
        TempDir folder;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        std::vector<std::string> files;
        for (const QString& path : WritePages(folder.Path(), 2))
            files.push_back(path.toStdString());
        running.Plan().Document().AssignPaths(0, files);
        view.OnUpdate(nullptr, 0, nullptr);
        // Both rows must carry the same icon first; otherwise a difference in the pixels below
        // would say nothing about the selection.
        QCOMPARE(view.GetItemImage(0), static_cast<int>(RowIconReady));
        QCOMPARE(view.GetItemImage(1), static_cast<int>(RowIconReady));
        view.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        view.setFocus();
        // A list may paint its selection differently with and without focus, so the picture is
        // taken once the focus has really arrived.
        QTRY_VERIFY(view.hasFocus());
        const QImage picture = view.viewport()->grab().toImage();
        const QRect selected = view.GetItemRect(0, CListViewEx::LVIR_ICON);
        const QRect plain = view.GetItemRect(1, CListViewEx::LVIR_ICON);
        // The icon sits centred in the height of its cell, and the sample points count from the
        // icon's own corner. A cell 20 high with a 16 pixel icon would give an offset of 2.
        const int top = (selected.height() - CListViewEx::kIconSize) / 2;
        // The cover, away from its edges and its label.
        for (const QPoint& at : {QPoint(8, 9), QPoint(6, 11), QPoint(10, 8)})
            QCOMPARE(picture.pixelColor(selected.topLeft() + QPoint(0, top) + at),
                     picture.pixelColor(plain.topLeft() + QPoint(0, top) + at));
    }

    void MessagesAndQuestionsShowTheirIcon()
    {
        QWidget owner;
        owner.show();
        QtHost host;
        host.SetMainWindow(&owner);
        ModalScript script;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        script.Then([&](QDialog& dialog) {
            icon = static_cast<QMessageBox&>(dialog).icon();
            dialog.accept();
        });
        host.MessageBox("ファイルのコピーに失敗しました。");
        QCOMPARE(icon, QMessageBox::Warning);
        // Reset between the two boxes, so the value left by the first cannot pass for the
        // second's.
        icon = QMessageBox::NoIcon;
        script.Then([&](QDialog& dialog) {
            icon = static_cast<QMessageBox&>(dialog).icon();
            dialog.accept();
        });
        host.RunMessageBox({9, "/jobs/p09.eps", "処理できない形式です。コピーだけ行いました。", "色: RGB"});
        QCOMPARE(icon, QMessageBox::Warning);

        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        // An unmodified plan might close without asking; the flag brings up the question to be
        // looked at.
        running.Plan().Document().SetModifiedFlag(true);
        QString question;
        running.script.Then([&](QDialog& dialog) {
            question = MessageText(dialog);
            icon = static_cast<QMessageBox&>(dialog).icon();
            dialog.reject();
        });
        running.Command(ID_FILE_CLOSE);
        QVERIFY2(question.endsWith(QStringLiteral("？")), qPrintable(question));
        QVERIFY(icon != QMessageBox::NoIcon);
    }

    void TemplateDialogsHaveNoMaximiseButton()
    {
        QWidget owner;
        owner.show();
        QtHost host;
        host.SetMainWindow(&owner);
        CRunDlg dialog;
        TemplateDialog window(dialog, host, &owner);
        // The native window handle exists once the window has been shown, and its flags are the
        // ones handed to the platform. Hence show and wait come before the flags are read.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Equal minimum and maximum sizes fix the window's size, so there is nothing for a
        // maximise button to do.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        const Qt::WindowFlags flags = window.windowHandle()->flags();
        // Without this hint Qt adds its default title bar buttons for the window type; with it,
        // just the named ones are asked for.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    }

    void PrintButtonLooksDisabledWithoutAPlan()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(0));
        QToolButton* print = nullptr;
        // The button is found by the command number its action carries, so the test does not
        // depend on the button's place or text.
        for (QToolButton* button : running.Frame().ToolBar().findChildren<QToolButton*>())
            if (button->defaultAction() && button->defaultAction()->property("commandId").toInt() == ID_FILE_PRINT)
                print = button;
        QVERIFY(print);
        QVERIFY(!print->isEnabled());
        // The disabled look is captured before a plan exists; it serves as the reference both for
        // the enabled look and for the state after closing.
        const QImage off = print->grab().toImage();
        running.script.Then(Answer(130, {{CPageCountDlg::kEditId, "8"}}, IDOK));
        running.Command(ID_FILE_NEW);
        QTRY_VERIFY(print->isEnabled());
        const QImage on = print->grab().toImage();
        // Greyed: none of the picture's colour is left.
        int coloured = 0;
        for (int y = 0; y < off.height(); ++y)
            for (int x = 0; x < off.width(); ++x) {
                const QColor c = off.pixelColor(x, y);
                // Sums the channel differences of a pixel and counts it when they exceed 30. Grey
                // (120, 120, 128) gives 0 + 8 and is passed over; red (200, 60, 60) gives 140 + 0
                // and counts. The margin allows for slightly tinted greys.
                coloured += std::abs(c.red() - c.green()) + std::abs(c.green() - c.blue()) > 30;
            }
        QVERIFY(off != on);
        QCOMPARE(coloured, 0);
        // And again once the last plan is closed.
        running.Command(ID_FILE_CLOSE);
        QTRY_VERIFY(running.Frame().Children().empty());
        QVERIFY(!print->isEnabled());
        QCOMPARE(print->grab().toImage(), off);
    }
};

// The object has no parent, so whoever calls this owns it.
QObject* MakeDailyUseTest()
{
    return new DailyUseTest;
}

#include "DailyUseTest.moc"
