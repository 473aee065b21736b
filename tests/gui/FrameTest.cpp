// SPDX-License-Identifier: MIT
// Start-up, the frames, both menus, the tool bar, the accelerators, the status bar, the
// recent-file list, dropped files and the questions before closing.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/CommandTable.h"
#include "app/GuideWindow.h"
#include "app/OpenPlan.h"
#include "app/Remembered.h"
#include "app/Resources.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"

#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace {

// The titles are compared as stored, with the ampersand before the access key, so a lost or
// changed access key fails a test as well.
QStringList MenuBarTitles(const CMainFrame& frame)
{
    QStringList titles;
    for (const QAction* action : frame.menuBar()->actions())
        titles << action->text();
    return titles;
}

// The texts of a menu as the command table makes it, separators as "-".
QStringList TableTexts(const MenuResource& menu)
{
    // A separator in the table is an item whose text is null. It is written as "-" to match what
    // the expected lists use.
    QStringList texts;
    for (const MenuItemResource& item : menu.items)
        texts << (item.text.isNull() ? QStringLiteral("-") : item.text);
    return texts;
}

// The menu is the table's, and holds the items it has always had in their order, new ones among them.
void ExpectMenu(const QMenu& menu, const MenuResource& table, const QStringList& kept)
{
    // Two checks with different aims: the menu shown must equal the table exactly, and the kept
    // items must occur in it in their order, with other items allowed in between. The second one
    // notices when an old item is dropped from the table itself, which the first cannot.
    const QStringList texts = MenuTexts(menu);
    QCOMPARE(menu.title(), table.title);
    QCOMPARE(texts, TableTexts(table));
    qsizetype at = 0;
    for (const QString& item : kept) {
        // Each search starts behind the last hit, so a repeated "-" in kept needs a separator of
        // its own. With texts A, B, -, C, - the list A, -, - is found at 0, 2 and 4, while a third
        // "-" would give -1 and fail.
        at = texts.indexOf(item, at);
        QVERIFY2(at >= 0, qPrintable(item));
        ++at;
    }
}

// One command can have several actions, in the menus and on the tool bar, and they must agree. An
// id with no action at all counts as not enabled, so a mistyped or dropped command fails instead
// of passing unnoticed.
bool Enabled(const CMainFrame& frame, int id)
{
    const auto actions = frame.Actions(id);
    bool enabled = !actions.empty();
    for (const QAction* action : actions)
        enabled = enabled && action->isEnabled();
    return enabled;
}

// This is not the opposite of Enabled: when the actions of a command disagree, or there are none,
// both functions return false. Tests therefore ask for the state they expect and do not negate the
// other function.
bool Disabled(const CMainFrame& frame, int id)
{
    const auto actions = frame.Actions(id);
    bool disabled = !actions.empty();
    for (const QAction* action : actions)
        disabled = disabled && !action->isEnabled();
    return disabled;
}

// A saved plan of pages pages at path.
void SavePlan(const QString& path, int pages, const char* comment = nullptr)
{
    // A whole program is started for the save and ends with this function, so the caller's own
    // program finds the plan only on disk. A comment goes to the third page, so pages must be at
    // least 3 when one is given. A failed check here leaves only this helper.
    RunningApp running;
    QVERIFY(running.StartWithNewPlan(pages));
    if (comment)
        running.Plan().Document().m_pages[2]->m_comment = comment;
    QVERIFY(running.Plan().DoSave(path));
}

} // namespace

// Tests that need the program start a RunningApp of their own, queue answers in its script and
// then send commands or keys. The check that Unexpected is empty shows that no dialog came up
// beyond those queued, which is how a test proves that a command asked nothing.
class FrameTest : public QObject {
    Q_OBJECT
private slots:
    void CancelledFirstPlanLeavesTheEmptyFrame()
    {
        RunningApp running;
        // A count of 0 makes the start end without a plan, as when the page count dialog is
        // cancelled. InitInstance must still succeed, because the empty frame is a valid state
        // from which plans can be opened.
        QVERIFY(running.StartWithNewPlan(0));
        QVERIFY(running.Frame().isVisible());
        QVERIFY(running.Frame().Children().empty());
        // The frame has two menu bars, 128 for no plan and 129 for an open plan, and CurrentMenu
        // tells which one is in place.
        QCOMPARE(running.Frame().CurrentMenu(), 128);
        QCOMPARE(MenuBarTitles(running.Frame()),
                 (QStringList{QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("表示(&V)"), QStringLiteral("ﾍﾙﾌﾟ(&H)")}));
        QCOMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger"));
        ExpectMenu(*running.Frame().Menus(128)[0], NoPlanMenu()[0],
                   (QStringList{QStringLiteral("新規作成(&N)\tCtrl+N"), QStringLiteral("開く(&O)...\tCtrl+O"), "-",
                                QStringLiteral("ﾌﾟﾘﾝﾀの設定(&U)..."), "-", QStringLiteral("最新のﾌｧｲﾙ"), "-",
                                QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)")}));
        ExpectMenu(*running.Frame().Menus(128)[2], NoPlanMenu()[2],
                   QStringList{QStringLiteral("使い方(&H)\tF1"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(Foliotag)(&A)...")});
        // Without a plan the plan's commands on the tool bar have no handler.
        for (int id : {ID_FILE_SAVE, ID_RUN, ID_WRITE_COMMENT, ID_SPECIFY_SOURCE_FILE, ID_EDIT_CLEAR, ID_FILE_PRINT,
                       ID_EDIT_CUT})
            QVERIFY2(Disabled(running.Frame(), id), qPrintable(QString::number(id)));
        // These commands belong to the program and not to a plan, so they must stay available in
        // the empty frame.
        for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_APP_ABOUT, ID_APP_EXIT, ID_FILE_PRINT_SETUP})
            QVERIFY2(Enabled(running.Frame(), id), qPrintable(QString::number(id)));
        QVERIFY(Disabled(running.Frame(), ID_FILE_MRU_FILE1)); // the greyed placeholder
    }

    void PlanWindowSwitchesTheMenu()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(36));
        QCOMPARE(running.Frame().CurrentMenu(), 129);
        QCOMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1"));
        QCOMPARE(MenuBarTitles(running.Frame()),
                 (QStringList{QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("編集(&E)"), QStringLiteral("設定(&S)"),
                              QStringLiteral("表示(&V)"), QStringLiteral("ｳｨﾝﾄﾞｳ(&W)"), QStringLiteral("ﾍﾙﾌﾟ(&H)")}));
        // The indexes follow the titles just compared: file, edit, settings, view, window, help.
        // If a menu were put in between, the title check would fail first and point to the cause.
        const auto& menus = running.Frame().Menus(129);
        ExpectMenu(*menus[0], PlanMenu()[0],
                   (QStringList{QStringLiteral("新規作成(&N)\tCtrl+N"), QStringLiteral("開く(&O)...\tCtrl+O"),
                                QStringLiteral("閉じる(&C)"), QStringLiteral("上書き保存(&S)\tCtrl+S"),
                                QStringLiteral("名前を付けて保存(&A)..."), "-", QStringLiteral("実行(&R)\tCtrl+R"),
                                QStringLiteral("校正紙(&K)..."), QStringLiteral("検証(&E)..."), "-",
                                QStringLiteral("印刷(&P)...\tCtrl+P"), QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ(&V)"),
                                QStringLiteral("ﾌﾟﾘﾝﾀの設定(&U)..."), "-", QStringLiteral("最新のﾌｧｲﾙ"), "-",
                                QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)")}));
        ExpectMenu(
            *menus[1], PlanMenu()[1],
            (QStringList{QStringLiteral("元に戻す(&U)\tCtrl+Z"), QStringLiteral("やり直し(&Y)\tCtrl+Y"), "-",
                         QStringLiteral("コメント記入(&M)\tCtrl+M"), QStringLiteral("元ファイル指定(&F)\tCtrl+F"),
                         QStringLiteral("クリア(&L)\tCtrl+L"), QStringLiteral("リンクの再設定(&R)..."), "-",
                         QStringLiteral("ノンブルなし(&B)\tCtrl+B"), QStringLiteral("表紙をノンブルなしに(&H)\tCtrl+H"),
                         "-", QStringLiteral("切り取り(&T)\tCtrl+X"), QStringLiteral("ｺﾋﾟｰ(&C)\tCtrl+C"),
                         QStringLiteral("貼り付け(&P)\tCtrl+V"), "-", QStringLiteral("ページ追加(&A)\tCtrl+A"),
                         QStringLiteral("ページ削除(&D)\tCtrl+D")}));
        ExpectMenu(
            *menus[2], PlanMenu()[2],
            (QStringList{QStringLiteral("フォント(&F)"), QStringLiteral("位置(&P)"), QStringLiteral("読み込み(&L)"),
                         QStringLiteral("書き出し(&S)"), "-", QStringLiteral("パスの対応(&W)...")}));
        ExpectMenu(*menus[3], PlanMenu()[3],
                   (QStringList{QStringLiteral("ﾂｰﾙ ﾊﾞｰ(&T)"), QStringLiteral("ｽﾃｰﾀｽ ﾊﾞｰ(&S)"),
                                QStringLiteral("プレビュー(&P)"), QStringLiteral("見開き(&W)")}));
        ExpectMenu(*menus[4], PlanMenu()[4],
                   (QStringList{QStringLiteral("新しいｳｨﾝﾄﾞｳを開く(&N)"), QStringLiteral("重ねて表示(&C)"),
                                QStringLiteral("並べて表示(&T)"), QStringLiteral("ｱｲｺﾝの整列(&A)")}));
        ExpectMenu(*menus[5], PlanMenu()[5],
                   QStringList{QStringLiteral("使い方(&H)\tF1"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(Foliotag) (&A)...")});
        // No menu item carries a key of its own: the hints are text.
        for (const QMenu* menu : menus)
            for (const QAction* action : menu->actions())
                QVERIFY(action->shortcut().isEmpty());

        // Undo, the clipboard commands and the page commands are greyed although a plan is open,
        // so an item in the menu is no sign that its command is available.
        for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_ADD_PAGE, ID_DELETE_PAGE})
            QVERIFY2(Disabled(running.Frame(), id), qPrintable(QString::number(id)));
        for (int id :
             {ID_SPECIFY_SOURCE_FILE, ID_WRITE_COMMENT, ID_EDIT_CLEAR, ID_RUN, ID_PREVIEW, ID_FONT, ID_POSITION,
              ID_LOAD_SETTINGS, ID_EXPORT_SETTINGS, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT,
              ID_FILE_PRINT_PREVIEW, ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE})
            QVERIFY2(Enabled(running.Frame(), id), qPrintable(QString::number(id)));

        running.Command(ID_FILE_CLOSE); // unchanged: no question
        // Closing is finished while events run, so the child, the menu and the plan may go a
        // moment after the command returns. The QTRY checks wait for each; the title can be
        // compared at once because the menu has changed back by then.
        QTRY_VERIFY(running.Frame().Children().empty());
        QTRY_COMPARE(running.Frame().CurrentMenu(), 128);
        QCOMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger"));
        QTRY_VERIFY(running.app->Plans().empty());
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void ToolBarHasItsFourteenPlaces()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        const QList<QAction*> places = running.Frame().ToolBar().actions();
        QCOMPARE(places.size(), 14);
        // The command ids in the order of the places, 0 for a separator. Twelve commands and two
        // separators, at places 4 and 11, make the fourteen.
        const std::vector<int> order = {57600, 57601, 57603, 32777, 0, 32772, 32771,
                                        57632, 57635, 57634, 57637, 0, 57607, 57664};
        for (int i = 0; i < 14; ++i) {
            const int id = order[static_cast<std::size_t>(i)];
            QCOMPARE(places[i]->isSeparator(), id == 0);
            if (id == 0)
                continue;
            // The id is attached to the action as a property, so the place can be checked by
            // command and not by its text. A missing property reads as 0 and fails.
            QCOMPARE(places[i]->property("commandId").toInt(), id);
            QCOMPARE(places[i]->icon().availableSizes().value(0), QSize(16, 15));
        }
        QCOMPARE(places[0]->toolTip(), QStringLiteral("新規ﾌｧｲﾙ"));
        QCOMPARE(places[3]->toolTip(), QStringLiteral("実行"));
        QCOMPARE(places[6]->toolTip(), QStringLiteral("画像ファイル指定"));
        QCOMPARE(places[7]->toolTip(), QStringLiteral("行クリア"));
        // Places 8 to 10 are greyed although a plan is open, while the run button at place 3 is
        // available.
        for (int i : {8, 9, 10})
            QVERIFY(!places[i]->isEnabled());
        QVERIFY(places[3]->isEnabled());
    }

    void StatusBarShowsReadyPromptsAndIndicators()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        QLabel& pane = running.Frame().MessagePane();
        QCOMPARE(pane.text(), QStringLiteral("ﾚﾃﾞｨ"));
        QStringList indicators;
        for (const QLabel* indicator : running.Frame().Indicators())
            indicators << indicator->text();
        QCOMPARE(indicators, (QStringList{QStringLiteral("ｶﾅ"), "CAP", "NUM", "SCRL"}));

        // A highlighted tool-bar button or menu item shows its prompt, and "ﾚﾃﾞｨ" returns after.
        QAction* save = running.Frame().ToolBar().actions()[2];
        auto* button = qobject_cast<QToolButton*>(running.Frame().ToolBar().widgetForAction(save));
        // Qt sends a status tip event when the pointer enters a widget that has a tip, and one
        // with an empty tip when it leaves. Sending both by hand tests the pane without moving a
        // real pointer.
        QStatusTipEvent enter(button->statusTip());
        QCoreApplication::sendEvent(button, &enter);
        QCOMPARE(pane.text(), QStringLiteral("作業中のﾌｧｲﾙを保存"));
        QStatusTipEvent leave{QString()};
        QCoreApplication::sendEvent(button, &leave);
        QCOMPARE(pane.text(), QStringLiteral("ﾚﾃﾞｨ"));

        QMenu* edit = running.Frame().Menus(129)[1];
        // Index 3 skips undo, redo and the first separator; index 5 below is two items further on.
        // Both count separators as actions, so a new item near the top of this menu moves them.
        QAction* comment = edit->actions()[3];
        // showStatusText sends the same kind of event that highlighting the item would, and
        // returns whether it was sent.
        QVERIFY(comment->showStatusText(running.Frame().menuBar()));
        QCOMPARE(pane.text(), QStringLiteral("コメント記入"));
        QAction* clear = edit->actions()[5];
        QVERIFY(clear->showStatusText(running.Frame().menuBar()));
        QCOMPARE(pane.text(), QStringLiteral("行クリア"));
        // The short tip and the long prompt are separate texts: the pane showed "作業中のﾌｧｲﾙを保存" for
        // the same command whose tip is "保存".
        QCOMPARE(CommandTip(ID_FILE_SAVE), QStringLiteral("保存"));
    }

    // The scan goes through the whole 16-bit range of ids and counts those with a text. The sum
    // with the command table comes out only if each prompt can be loaded under an id of its own
    // and no further string has slipped in.
    void StringTableHasItsEntries()
    {
        int entries = 0;
        for (int id = 0; id < 65536; ++id)
            entries += !LoadString(id).isEmpty();
        // The strings of no command, and the prompt of every command that has one.
        int prompts = 0;
        for (const CommandRow& row : CommandTable())
            prompts += row.prompt ? 1 : 0;
        QCOMPARE(entries, kStringsOfNoCommand + prompts);
        QVERIFY(entries >= 66);
        QCOMPARE(LoadString(57345), QStringLiteral("ﾚﾃﾞｨ"));
        // The string of the plan type holds seven fields parted by line breaks, as in an MFC
        // document template string. They are read by position, the fourth being the filter of the
        // file dialogs, so an empty field still has to keep its line break.
        QCOMPARE(LoadString(129).split(QLatin1Char('\n')).size(), 7);
        QCOMPARE(LoadString(129).split(QLatin1Char('\n'))[3], QStringLiteral("Fotag ﾌｧｲﾙ (*.dai)"));
    }

    void EveryKeyAMenuShowsActs()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(36));
        // Shortcuts act only in the active window, so the frame has to be active before a key is
        // sent, here and again after each dialog that took the activation away.
        QVERIFY(running.Activate());
        // One shortcut for each key of the table, and every key a menu item names is one of them.
        QCOMPARE(static_cast<std::size_t>(running.Frame().findChildren<QShortcut*>().size()), Accelerators().size());
        QVERIFY(Accelerators().size() >= 24);
        for (const auto* bar : {&NoPlanMenu(), &PlanMenu()})
            for (const MenuResource& menu : *bar)
                for (const MenuItemResource& item : menu.items) {
                    // The key hint stands behind the tab in the item's text, as in
                    // "新規作成(&N)\tCtrl+N". Items without a tab promise no key and are passed over.
                    const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
                    if (tab < 0)
                        continue;
                    // The hint is parsed in Qt's portable form, so "Ctrl" and the other key names
                    // are understood in the same way whatever the language of the system.
                    const QKeySequence key(item.text.mid(tab + 1), QKeySequence::PortableText);
                    // Key and command must match in the same entry. A hint that names another
                    // command's key would be a valid key and still wrong.
                    QVERIFY2(std::any_of(Accelerators().begin(), Accelerators().end(),
                                         [&](const AcceleratorResource& a) { return a.key == key && a.id == item.id; }),
                             qPrintable(item.text));
                }

        // Each key a plan's menu names opens what its item opens, on the selected row.
        running.View().SetItemState(4, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        QStringList seen;
        // Dialogs made from a template are recorded by their template id; for the others
        // TemplateId gives 0 and the object name is taken. That yields "131" for the comment
        // dialog, "fileDialog" for the source file and "134" for the run.
        const auto note = [&](QDialog& d) {
            seen << (TemplateId(d) ? QString::number(TemplateId(d)) : d.objectName());
            d.reject();
        };
        // Run rebuilds the list and leaves no row selected, so it goes last.
        for (Qt::Key key : {Qt::Key_M, Qt::Key_F, Qt::Key_R}) {
            running.script.Then(note);
            QVERIFY(running.Activate());
            QTest::keyClick(&running.View(), key, Qt::ControlModifier);
        }
        QCOMPARE(seen, (QStringList{"131", "fileDialog", "134"}));
        QVERIFY(running.script.Unexpected().isEmpty());

        // Ctrl+L clears the selected row; Ctrl+A and Ctrl+D name commands that have no handler,
        // so they do nothing, like Undo, Cut, Copy and Paste.
        running.Plan().Document().SetModifiedFlag(false);
        // The run above left no row selected, so one is selected again. Row 0 holds the comment
        // "表1", which gives the keys that should do nothing something they could damage.
        running.View().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        QVERIFY(running.Activate());
        for (Qt::Key key : {Qt::Key_A, Qt::Key_D, Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V})
            QTest::keyClick(&running.View(), key, Qt::ControlModifier);
        // Shift+Delete and Shift+Insert are the older keys for cut and paste and must be as idle
        // as Ctrl+X and Ctrl+V.
        QTest::keyClick(&running.View(), Qt::Key_Delete, Qt::ShiftModifier);
        QTest::keyClick(&running.View(), Qt::Key_Insert, Qt::ShiftModifier);
        // Three signs that the keys did nothing: no dialog came up, the plan is not marked as
        // changed, and the row still shows its comment.
        QVERIFY(running.script.Unexpected().isEmpty());
        QVERIFY(!running.Plan().Document().IsModified());
        QCOMPARE(running.View().GetItemText(0, 2), QStringLiteral("表1"));
        running.script.Then(AnswerYes()); // the row holds a comment
        QTest::keyClick(&running.View(), Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(running.View().GetItemText(0, 2), QString());
        QVERIFY(running.Plan().Document().IsModified());
        // Clearing rebuilds the row but must keep it selected, so that the next key works on the
        // same row.
        QVERIFY(running.View().GetItemState(0, LVIS_SELECTED));

        // Ctrl+S saves (a new plan asks for its name), Ctrl+P prints, Ctrl+N and Ctrl+O as named.
        seen.clear();
        running.script.Then([&](QDialog& d) {
            seen << d.objectName();
            d.reject();
        });
        QVERIFY(running.Activate());
        QTest::keyClick(&running.View(), Qt::Key_S, Qt::ControlModifier);
        running.script.Then([&](QDialog& d) {
            // The print dialog comes from Qt and has no template id, so it is recognised by its
            // type. Rejecting it keeps the test from printing.
            seen << (qobject_cast<QPrintDialog*>(&d) ? "print" : "?");
            d.reject();
        });
        QVERIFY(running.Activate());
        QTest::keyClick(&running.View(), Qt::Key_P, Qt::ControlModifier);
        running.script.Then([&](QDialog& d) {
            seen << QString::number(TemplateId(d));
            d.reject();
        });
        QVERIFY(running.Activate());
        QTest::keyClick(&running.View(), Qt::Key_N, Qt::ControlModifier);
        running.script.Then([&](QDialog& d) {
            seen << d.objectName();
            d.reject();
        });
        QVERIFY(running.Activate());
        QTest::keyClick(&running.View(), Qt::Key_O, Qt::ControlModifier);
        // The order is that of the keys S, P, N and O. The 130 is the page count dialog of a new
        // plan, and since it was rejected there is still just one window.
        QCOMPARE(seen, (QStringList{"saveAsDialog", "print", "130", "openDialog"}));

        // F6 and Shift+F6 go from window to window.
        running.script.Then(Answer(130, {{CPageCountDlg::kEditId, "4"}}, IDOK));
        running.Command(ID_FILE_NEW);
        QCOMPARE(running.Frame().Children().size(), 2u);
        // The new plan's window is the active one. With two windows, F6 must leave it and Shift+F6
        // must come back to it.
        CChildFrame* second = running.Active();
        QVERIFY(running.Activate());
        QTest::keyClick(&running.View(), Qt::Key_F6);
        QTRY_VERIFY(running.Active() != second);
        QTest::keyClick(&running.View(), Qt::Key_F6, Qt::ShiftModifier);
        QTRY_COMPARE(running.Active(), second);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void PlanGivenOnTheCommandLineOpens()
    {
        TempDir folder;
        const QString path = QString::fromStdString(folder.File("booklet.dai"));
        // SavePlan has ended its own program before the one under test starts, so what is shown
        // below was read from the file.
        SavePlan(path, 12, "扉");
        RunningApp running;
        QVERIFY(running.Start({path}));
        QCOMPARE(running.Frame().Children().size(), 1u);
        QCOMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - booklet.dai"));
        QCOMPARE(running.View().GetItemCount(), 12);
        QCOMPARE(running.View().GetItemText(2, 2), QStringLiteral("扉"));
        // The list stores canonical paths, so one file reached by two spellings is a single entry.
        // The expected value is made canonical too, since the temporary folder may contain a link.
        QCOMPARE(running.app->RecentFiles().value(0), QFileInfo(path).canonicalFilePath());
        // Opening it again brings the same window forward.
        QVERIFY(running.app->OpenDocumentFile(path) == &running.Plan());
        // No second window may appear: the pointer comparison above showed the plan already open,
        // and this shows that its window was used again.
        QCOMPARE(running.Frame().Children().size(), 1u);
    }

    void UnreadablePlanLeavesTheFrameEmptyAfterAMessage()
    {
        TempDir folder;
        const QString missing = QString::fromStdString(folder.File("missing.dai"));
        const QString broken = QString::fromStdString(folder.File("broken.dai"));
        WriteFile(broken.toStdString(), "not a plan at all");
        // A missing file and a file with foreign content fail at different points, yet must end in
        // the same way. Each gets a fresh program, so that nothing is left over from the other.
        for (const QString& path : {missing, broken}) {
            RunningApp running;
            QString message;
            running.script.Then(CloseMessage(&message));
            // Start succeeds although the plan could not be opened: the user gets a message that
            // names the file and keeps an empty frame to go on from.
            QVERIFY(running.Start({path}));
            QVERIFY2(message.contains(QFileInfo(path).fileName()), qPrintable(message));
            QVERIFY(running.Frame().Children().empty());
            QCOMPARE(running.Frame().CurrentMenu(), 128);
            // A plan that failed to open must not enter the list, or the menu would offer a file
            // that cannot be read.
            QVERIFY(running.app->RecentFiles().isEmpty());
        }
    }

    void RecentFilesKeepTheLastFour()
    {
        TempDir folder;
        QStringList paths;
        // One more plan than the list can hold, so that the first one has to drop out.
        for (int i = 1; i <= 5; ++i) {
            paths << QString::fromStdString(folder.File("plan" + std::to_string(i) + ".dai"));
            SavePlan(paths.back(), 4);
        }
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(0));
        for (const QString& path : paths)
            QVERIFY(running.app->OpenDocumentFile(path));
        // The newest comes first: after opening plan1 to plan5 the list is plan5, plan4, plan3,
        // plan2, which are the indexes 4 down to 1 of paths.
        QStringList expected;
        for (int i = 4; i >= 1; --i)
            expected << QFileInfo(paths[i]).canonicalFilePath();
        QCOMPARE(running.app->RecentFiles(), expected);
        // The stored form is checked apart from the list in memory. Key File1 holds the newest
        // entry and File4 the oldest of the four.
        QSettings settings(Remembered::kOrganization, Remembered::kApplication);
        QCOMPARE(settings.value(QStringLiteral("Recent File List/File1")).toString(), expected[0]);
        QCOMPARE(settings.value(QStringLiteral("Recent File List/File4")).toString(), expected[3]);

        QMenu* file = running.Frame().Menus(129)[0];
        // The recent entries are put into the menu when it is about to open. As the test does not
        // open it, the signal is sent by hand; without it the old texts would be read.
        emit file->aboutToShow();
        const QStringList texts = MenuTexts(*file);
        // The greyed entry that holds the place of an empty list must be gone, and the numbered
        // entries must stand there instead, "&4 " being followed by the oldest path.
        QVERIFY(!texts.contains(QStringLiteral("最新のﾌｧｲﾙ")));
        QCOMPARE(texts.filter(QStringLiteral("&1 ")).size(), 1);
        QVERIFY(texts.contains(QStringLiteral("&4 ") + expected[3]));
        QVERIFY(Enabled(running.Frame(), ID_FILE_MRU_FILE1 + 3));

        // A new program starts with the list; choosing an entry opens that plan.
        RunningApp again;
        // The entries are written after the RunningApp is made, and the app object is then made
        // anew, so that the program reads them as it would at its next start.
        QSettings kept(Remembered::kOrganization, Remembered::kApplication);
        for (int i = 0; i < 4; ++i)
            kept.setValue(QStringLiteral("Recent File List/File%1").arg(i + 1), expected[i]);
        // sync writes the values out, so that another QSettings object can read them.
        kept.sync();
        again.app = std::make_unique<CFoliotagApp>();
        QVERIFY(again.StartWithNewPlan(0));
        QCOMPARE(again.app->RecentFiles(), expected);
        // The third entry is expected[2]. With plan5 and plan4 in front of it, that is plan3.
        again.Command(ID_FILE_MRU_FILE1 + 2);
        QCOMPARE(ShownTitle(again.Frame()), QStringLiteral("FolioTagger - plan3.dai"));
    }

    void DroppedPlansOpen()
    {
        TempDir folder;
        const QString first = QString::fromStdString(folder.File("a.dai"));
        const QString second = QString::fromStdString(folder.File("b.dai"));
        SavePlan(first, 4);
        SavePlan(second, 6);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(0));
        QVERIFY(running.Frame().acceptDrops());
        QMimeData data;
        // Two plans in one drop, with 4 and 6 pages, so that the row count tells which of them
        // ends up in front.
        data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        // Qt delivers a drop only to a widget that accepted the drag before it. The test sends
        // both events itself and so has to check the acceptance on its own.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&running.Frame(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&running.Frame(), &drop);
        QCOMPARE(running.app->Plans().size(), 2u);
        // The files are opened in the order of the list, which leaves the last one, with 6 pages,
        // active.
        QCOMPARE(running.View().GetItemCount(), 6);
    }

    void ClosingAChangedPlanAsksToSave()
    {
        TempDir folder;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(36));
        running.Plan().Document().SetModifiedFlag(true);
        // The frame is kept because three attempts to close the same window follow, and the first
        // two must leave it in place.
        CChildFrame* frame = running.Active();

        QString question;
        running.script.Then([&](QDialog& box) {
            question = MessageText(box);
            static_cast<QMessageBox&>(box).button(QMessageBox::Cancel)->click();
        });
        // close returns false when the question is cancelled, and the window has to stay. The name
        // in the question is the provisional one, as the plan has not been saved yet.
        QVERIFY(!frame->close());
        QCOMPARE(question, QStringLiteral("Fotag1 への変更を保存しますか？"));
        QCOMPARE(running.Frame().Children().size(), 1u);

        // Yes, then a failing save: the message, the plan stays open and changed.
        running.script.Then([](QDialog& box) { static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click(); });
        // Three dialogs follow one another in a single attempt to close: the question, the chooser
        // for the name, and the message about the failure. The folder in the path does not exist,
        // so the file cannot be created.
        running.script.Then(ChooseFiles({QString::fromStdString(folder.File("no/such/folder/x.dai"))}));
        QString failure;
        running.script.Then(CloseMessage(&failure));
        QVERIFY(!frame->close());
        QVERIFY(failure.contains(QStringLiteral("x.dai")));
        // The plan must still count as changed after a failed save; otherwise the next attempt to
        // close would throw the work away without asking.
        QVERIFY(running.Plan().Document().IsModified());

        // Yes and a good name: saved, then closed.
        const QString path = QString::fromStdString(folder.File("saved.dai"));
        running.script.Then([](QDialog& box) { static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click(); });
        running.script.Then(ChooseFiles({path}));
        // This time close succeeds, but the window leaves the frame's list only when events run,
        // hence the wait below.
        QVERIFY(frame->close());
        QTRY_VERIFY(running.Frame().Children().empty());
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void ExitAsksForEveryChangedPlan()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(36));
        running.Plan().Document().SetModifiedFlag(true);
        // Cancelling the question for one plan calls off the whole exit, so the frame and the
        // plan's window must both still be there.
        running.script.Then([](QDialog& box) { static_cast<QMessageBox&>(box).button(QMessageBox::Cancel)->click(); });
        running.Command(ID_APP_EXIT);
        QVERIFY(running.Frame().isVisible());
        QCOMPARE(running.Frame().Children().size(), 1u);
        // With No the changes are dropped and the exit goes through. The frame and the plan may
        // disappear a little later, so both are waited for.
        running.script.Then([](QDialog& box) { static_cast<QMessageBox&>(box).button(QMessageBox::No)->click(); });
        running.Command(ID_APP_EXIT);
        QTRY_VERIFY(!running.Frame().isVisible());
        QTRY_VERIFY(running.app->Plans().empty());
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void SaveClearsTheChangeAndRenamesTheWindow()
    {
        TempDir folder;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(36));
        running.Plan().Document().SetModifiedFlag(true);
        // The name is given without an extension; the save has to add ".dai", as the file check
        // and the window title below expect.
        const QString path = QString::fromStdString(folder.File("booklet"));
        running.script.Then([&](QDialog& dialog) {
            QCOMPARE(static_cast<QFileDialog&>(dialog).nameFilters(),
                     QStringList{QStringLiteral("Fotag ﾌｧｲﾙ (*.dai)")});
            ChooseFiles({path})(dialog);
        });
        // A plan without a file turns Save into Save As, which is why a chooser is answered here.
        // At the second Save below the name is known and nothing is queued.
        running.Command(ID_FILE_SAVE);
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".dai")));
        QVERIFY(!running.Plan().Document().IsModified());
        QCOMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - booklet.dai"));
        // Saved once, Save asks nothing more.
        running.Plan().Document().SetModifiedFlag(true);
        running.Command(ID_FILE_SAVE);
        QVERIFY(!running.Plan().Document().IsModified());
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void SaveAsksBeforeReplacingAPlanChangedOnDisk()
    {
        TempDir folder;
        const QString path = QString::fromStdString(folder.File("booklet.dai"));
        SavePlan(path, 12, "扉");
        RunningApp running;
        QVERIFY(running.Start({path}));
        running.Plan().Document().SetModifiedFlag(true);
        {
            // Another program saves the plan meanwhile.
            ScriptedHost host;
            // The second document is saved without a window, straight to the same path. Its 8
            // pages differ from the 12 of the open plan, so the end of the test can tell whose
            // plan is in the file.
            CFoliotagDoc other(host);
            other.SetUpPages(8);
            QVERIFY(other.OnSaveDocument(path.toStdString()));
        }
        // The other program's bytes are kept to prove that answering No leaves the file exactly as
        // it was.
        const std::string theirs = ReadFile(path.toStdString());

        QStringList asked;
        // This makes a handler for the button wanted. The button is captured by value because the
        // parameter is gone by the time the dialog opens; asked is a local of the test and
        // outlives the handlers, so a reference will do.
        auto answer = [&](QMessageBox::StandardButton button) {
            return [&asked, button](QDialog& dialog) {
                auto& box = static_cast<QMessageBox&>(dialog);
                asked << box.objectName() << box.text();
                QCOMPARE(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
                // No must be the default, so that pressing Enter without reading does not replace
                // the other version. The cast is needed because the two calls return pointers of
                // different button types.
                QVERIFY(static_cast<QAbstractButton*>(box.defaultButton()) == box.button(QMessageBox::No));
                box.button(button)->click();
            };
        };
        running.script.Then(answer(QMessageBox::No));
        running.Command(ID_FILE_SAVE);
        // Each question adds two entries, its object name and its text, so 2 means that exactly
        // one was asked.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0], QStringLiteral("askYesNo"));
        QVERIFY2(asked[1].contains(QFileInfo(path).canonicalFilePath()), qPrintable(asked[1]));
        QVERIFY(ReadFile(path.toStdString()) == theirs);
        // Refusing means that nothing was saved, so the plan must still count as changed and be
        // asked about again.
        QVERIFY(running.Plan().Document().IsModified());

        running.script.Then(answer(QMessageBox::Yes));
        running.Command(ID_FILE_SAVE);
        QVERIFY(!running.Plan().Document().IsModified());
        // The file is read back by a new document and not through the running program, so the 12
        // pages come from the disk.
        ScriptedHost host;
        CFoliotagDoc saved(host);
        saved.OnOpenDocument(path.toStdString());
        QCOMPARE(saved.m_pageCount, 12u);
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void NewWindowShowsTheSamePlan()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(10));
        running.Command(ID_WINDOW_NEW);
        const auto children = running.Frame().Children();
        QCOMPARE(children.size(), 2u);
        // The "[*]" is Qt's mark for the place where a changed window shows its asterisk; Qt takes
        // it out when it draws the title. With two windows on one plan, each title also gets a
        // number.
        QCOMPARE(children[0]->windowTitle(), QStringLiteral("Fotag1:1[*]"));
        QCOMPARE(children[1]->windowTitle(), QStringLiteral("Fotag1:2[*]"));
        QCOMPARE(ShownTitle(running.Frame()), QStringLiteral("FolioTagger - Fotag1:2"));
        // A change through one view rebuilds the other.
        running.View().SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
        running.Command(ID_EDIT_CLEAR);
        // The first view must have been rebuilt and not added to: still 10 rows, with the comment
        // of row 0 unharmed by the clearing of row 4.
        QCOMPARE(children[0]->View().GetItemCount(), 10);
        QCOMPARE(children[0]->View().GetItemText(0, 2), QStringLiteral("表1"));
        running.Plan().Document().SetModifiedFlag(false);
        // Closing one of two windows asks nothing and keeps the plan.
        QVERIFY(children[1]->close());
        QTRY_COMPARE(running.Frame().Children().size(), 1u);
        QCOMPARE(running.app->Plans().size(), 1u);
        // With a single window left the number is dropped from its title again, which may take a
        // turn of the event loop.
        QTRY_COMPARE(running.Frame().Children()[0]->windowTitle(), QStringLiteral("Fotag1[*]"));
    }

    void AboutBoxShowsItsTexts()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(0));
        QString caption, text;
        running.script.Then([&](QDialog& dialog) {
            caption = dialog.windowTitle();
            // Labels without an id of their own are found as static0, static1 and so on in
            // template order. Here the first holds the icon and the second the version text.
            text = dialog.findChild<QLabel*>(QStringLiteral("static1"))->text();
            QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("static0"))->pixmap().isNull());
            ClickButton(dialog, IDOK);
        });
        running.Command(ID_APP_ABOUT);
        QCOMPARE(caption, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(Foliotag)"));
        QCOMPARE(text, QStringLiteral("FolioTagger Version 1.0"));
    }

    void ToolBarAndStatusBarCanBeHidden()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(0));
        // The same command hides and shows the bar, and its check mark has to follow each time.
        // This is done without a plan, since both commands must work in the empty frame too.
        running.Command(ID_VIEW_TOOLBAR);
        QVERIFY(!running.Frame().ToolBar().isVisible());
        QVERIFY(!running.Frame().Actions(ID_VIEW_TOOLBAR).front()->isChecked());
        running.Command(ID_VIEW_STATUS_BAR);
        QVERIFY(!running.Frame().statusBar()->isVisible());
        running.Command(ID_VIEW_TOOLBAR);
        QVERIFY(running.Frame().ToolBar().isVisible());
        QVERIFY(running.Frame().Actions(ID_VIEW_TOOLBAR).front()->isChecked());
    }

    // The table is the single source for menus, tool bar, keys and prompts, so it is compared with
    // what the window really holds. At the end FindCommand is asked for each id: if an id stood in
    // two rows, its address would differ from one of them and the check would fail.
    void EveryRowOfTheCommandTableIsInTheWindow()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        for (const CommandRow& row : CommandTable()) {
            // Rows with id 0 name no command, so there is no action to look up for them.
            if (row.id == 0)
                continue;
            const auto actions = running.Frame().Actions(row.id);
            const QString name = QString::number(row.id);
            // An item of the menu bar shown now, or of the other one.
            if (row.text)
                QVERIFY2(!actions.empty(), qPrintable(name));
            for (const QAction* action : actions) {
                // The first recent-file entry is left out because with an empty list it is only a
                // greyed text. For the other commands, what the user sees as available must agree
                // with what the frame can route to a handler.
                if (row.id != ID_FILE_MRU_FILE1)
                    QVERIFY2(action->isEnabled() == running.Frame().Route(row.id, false), qPrintable(name));
                // An item can be ticked exactly when its row says how to find out whether it is
                // checked.
                QCOMPARE(action->isCheckable(), row.checked != nullptr);
                if (row.prompt)
                    QCOMPARE(action->statusTip(), CommandPrompt(row.id));
            }
            if (!row.key.isEmpty())
                QVERIFY2(std::any_of(Accelerators().begin(), Accelerators().end(),
                                     [&](const AcceleratorResource& a) { return a.key == row.key && a.id == row.id; }),
                         qPrintable(name));
        }
        // No id has two rows: the table decides each command once.
        for (const CommandRow& row : CommandTable())
            if (row.id != 0)
                QCOMPARE(FindCommand(row.id), &row);
    }

    void HelpShowsTheGuideInstalledWithTheProgram()
    {
        // The guide is looked for on disk, so without the file the test stops here with a hint,
        // before later checks fail for a less obvious reason.
        QVERIFY2(!GuidePath().isEmpty(), "guide.md beside the test program");
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(0));
        QVERIFY(Enabled(running.Frame(), ID_HELP_GUIDE));
        running.Command(ID_HELP_GUIDE);
        // The guide does not block the program: the command returns while it is open, so it is
        // looked up by its object name among the frame's children and needs no queued answer.
        auto* guide = running.Frame().findChild<QDialog*>(QStringLiteral("guide"));
        QVERIFY(guide);
        QTRY_VERIFY(guide->isVisible());
        const auto* text = guide->findChild<QTextBrowser*>(QStringLiteral("guideText"));
        QVERIFY(text);
        QVERIFY(text->toPlainText().contains(QStringLiteral("FolioTagger の使い方")));
        QVERIFY(text->toPlainText().contains(QStringLiteral("パスの対応")));
        // Again: the same window brought forward, not a second one.
        running.Command(ID_HELP_GUIDE);
        // A second dialog of the same name would mean that the command made a new window instead
        // of raising the first.
        QCOMPARE(running.Frame().findChildren<QDialog*>(QStringLiteral("guide")).size(), 1);
        guide->close();
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void SettingsMoveOnceFromTheOldPlace()
    {
        // The new place is emptied and its file removed, so that the program starts as on a first
        // run, when it looks at the old place.
        QSettings fresh(Remembered::kOrganization, Remembered::kApplication);
        fresh.clear();
        fresh.sync();
        QFile::remove(fresh.fileName());
        QSettings old(Remembered::kOldOrganization, Remembered::kOldApplication);
        old.setValue(QStringLiteral("Recent File List/File1"), QStringLiteral("/srv/plans/old.dai"));
        old.setValue(QStringLiteral("Folders/dai"), QStringLiteral("/srv/plans"));
        old.sync();
        // Checking the file name makes sure that the values were written where an earlier
        // installation keeps them; the same is done for the new place further down.
        QVERIFY(old.fileName().endsWith(QStringLiteral("/Local AppWizard-Generated Applications/Foliotag.conf")));
        {
            // The false keeps RunningApp from setting up the stored settings itself, so the
            // program meets exactly what was written above. The block ends the program before its
            // settings are looked at.
            RunningApp running(false);
            QVERIFY(running.StartWithNewPlan(0));
            QCOMPARE(running.app->RecentFiles(), QStringList{QStringLiteral("/srv/plans/old.dai")});
        }
        QSettings moved(Remembered::kOrganization, Remembered::kApplication);
        QVERIFY(moved.fileName().endsWith(QStringLiteral("/foliotag/foliotag-gui.conf")));
        // The folder is compared as well as the recent list, so that more than one group is known
        // to have moved.
        QCOMPARE(moved.value(QStringLiteral("Folders/dai")).toString(), QStringLiteral("/srv/plans"));
        // Read once: what the old place holds later is not taken again.
        old.setValue(QStringLiteral("Recent File List/File1"), QStringLiteral("/srv/plans/later.dai"));
        old.sync();
        // The list is removed from the new place while the old one now names a later plan. If the
        // old place were read a second time, later.dai would appear; an empty list proves that it
        // was not.
        moved.remove(QStringLiteral("Recent File List"));
        moved.sync();
        {
            RunningApp running(false);
            QVERIFY(running.StartWithNewPlan(0));
            QVERIFY(running.app->RecentFiles().isEmpty());
        }
        // The old place is cleared and its file deleted, so that other tests do not find settings
        // there to take over.
        old.clear();
        old.sync();
        QFile::remove(old.fileName());
    }

    void PrinterSetupAndThePrintFormOfTheCommandLine()
    {
        TempDir folder;
        const QString plan = QString::fromStdString(folder.File("booklet.dai"));
        SavePlan(plan, 36);
        {
            RunningApp running;
            QVERIFY(running.StartWithNewPlan(0));
            QString title;
            running.script.Then([&](QDialog& dialog) {
                title = dialog.windowTitle();
                // Either dialog is accepted, as only the title and the fact that it opens matter
                // here.
                QVERIFY(qobject_cast<QPageSetupDialog*>(&dialog) || qobject_cast<QPrintDialog*>(&dialog));
                dialog.reject();
            });
            running.Command(ID_FILE_PRINT_SETUP);
            QCOMPARE(title, QStringLiteral("ﾌﾟﾘﾝﾀの設定"));
        }
        // "--print PLAN" (or /p) prints the plan and ends without showing the window.
        RunningApp printing;
        const QString pdf = QString::fromStdString(folder.File("printed.pdf"));
        // The output goes to a PDF file, so the test needs no printer. It has to be set before
        // InitInstance, because the printing happens inside that call.
        printing.app->Printer().setOutputFormat(QPrinter::PdfFormat);
        printing.app->Printer().setOutputFileName(pdf);
        // InitInstance returns false here although the printing succeeds: as in MFC, it means that
        // the program should end without entering its event loop.
        QVERIFY(!printing.app->InitInstance({QStringLiteral("/p"), plan}));
        QVERIFY(!printing.Frame().isVisible());
        // The size is enough to show that something was printed; a missing file would also give 0.
        QVERIFY(QFileInfo(pdf).size() > 0);
        QVERIFY(printing.script.Unexpected().isEmpty());
    }
};

// As with the dialog tests, the class is hidden in this file and the caller receives an object
// without a parent, which it has to delete.
QObject* MakeFrameTest()
{
    return new FrameTest;
}

#include "FrameTest.moc"
