// SPDX-License-Identifier: MIT
#include "app/CommandTable.h"

#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/OpenPlan.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"
#include "ui/PlanUndo.h"

#include <QMdiArea>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

// Keeps the commands of the window as rows of one table and offers a single gate, RouteCommand,
// through which they are tested and run. A row's handlers are plain functions that get what they
// work on from CommandTargets, so they hold no state of their own. FindCommand leads from an id to
// its row; RouteCommand asks the row's enabled test and then calls its run. View and Plan
// dereference child without a test, so a row that uses them has to check for an active plan window
// first.
CFoliotagView& CommandTargets::View() const
{
    return child->View();
}

// Like View, this needs an active plan window. Rows ensure that with HasPlan or with their own
// test of child, as the one for ID_PATH_MAPPINGS does.
OpenPlan& CommandTargets::Plan() const
{
    return child->Plan();
}

namespace {

// The enabled test for rows that use View() or Plan(). RouteCommand evaluates it straight before
// run and with the same targets, so a handler behind it may take child as set.
bool HasPlan(const CommandTargets& t)
{
    return t.child != nullptr;
}
// Unlike HasPlan this counts subwindows whether or not one is active, minimised ones included,
// which is enough for commands that arrange or switch windows.
bool AnyWindow(const CommandTargets& t)
{
    return !t.frame.MdiArea().subWindowList().isEmpty();
}
// The index is a template argument because CommandRow stores plain function pointers, which cannot
// carry a captured value. It counts from 0: with two recent files, 0 and 1 pass, 2 and 3 do not.
template <int index> bool HasRecent(const CommandTargets& t)
{
    return index < t.app.RecentFiles().size();
}

// Makes a plain function out of a member function of the view, so that it fits CommandRow::run. It
// goes through View(), so a row that uses it must have HasPlan as its enabled test.
template <void (CFoliotagView::*handler)()> void OnView(const CommandTargets& t)
{
    (t.View().*handler)();
}
// Opens the recent file at the position that HasRecent tests for the same index, so a row must
// pair equal indexes.
template <int index> void OnRecent(const CommandTargets& t)
{
    t.app.OpenRecentFile(index);
}

QKeySequence Ctrl(Qt::Key key)
{
    return QKeySequence(Qt::CTRL | key);
}

// Leaves id at 0 and run null, so FindCommand does not return the row. bars matters where
// neighbouring rows belong to one bar: in the File menu the line after ID_VERIFY is for kPlanBar,
// because without a plan the rows between it and the line before are absent and two lines would
// meet.
CommandRow Separator(MenuPlace menu, int bars = kBothBars)
{
    CommandRow row;
    row.menu = menu;
    row.bars = bars;
    return row;
}

using M = MenuPlace;

// One row a command, the rows of each menu in its order; the view's commands need a plan.
// clang-format off
std::vector<CommandRow> MakeTable()
{
    // The values are positional, in the order of CommandRow's fields, and those left off at the
    // end keep their defaults; a field added in the middle of the struct would shift the rows. A
    // row without run stays greyed, one with run but no enabled test can be used at any time. The
    // later recent-file rows have no menu text, since the frame makes those items itself. The bar
    // toggles ask isVisibleTo(&t.frame) and not isVisible, so that they tell a bar's own state
    // even while the frame is hidden.
    return {
        {ID_FILE_NEW, M::File, kBothBars, "新規作成(&N)", Ctrl(Qt::Key_N), {}, "新規にﾌｧｲﾙを作成\n新規ﾌｧｲﾙ",
         [](const CommandTargets& t) { t.app.OnFileNew(); }},
        {ID_FILE_OPEN, M::File, kBothBars, "開く(&O)...", Ctrl(Qt::Key_O), {}, "既存のﾌｧｲﾙを開く\n開く",
         [](const CommandTargets& t) { t.app.OnFileOpen(); }},
        {ID_FILE_CLOSE, M::File, kPlanBar, "閉じる(&C)", {}, {}, "作業中のﾌｧｲﾙを閉じる\n閉じる",
         [](const CommandTargets& t) { t.Plan().OnFileClose(); }, HasPlan},
        {ID_FILE_SAVE, M::File, kPlanBar, "上書き保存(&S)", Ctrl(Qt::Key_S), {}, "作業中のﾌｧｲﾙを保存\n保存",
         [](const CommandTargets& t) { t.Plan().DoFileSave(); }, HasPlan},
        {ID_FILE_SAVE_AS, M::File, kPlanBar, "名前を付けて保存(&A)...", {}, {}, "作業中のﾌｧｲﾙを新しい名前で保存\n名前を付けて保存",
         [](const CommandTargets& t) { t.Plan().DoSave(QString()); }, HasPlan},
        Separator(M::File),
        {ID_RUN, M::File, kPlanBar, "実行(&R)", Ctrl(Qt::Key_R), {}, "実行\n実行", OnView<&CFoliotagView::OnRun>, HasPlan},
        {ID_PROOF_SHEET, M::File, kPlanBar, "校正紙(&K)...", {}, {}, nullptr,
         [](const CommandTargets& t) { t.Plan().OnProofSheet(); }, HasPlan},
        {ID_VERIFY, M::File, kPlanBar, "検証(&E)...", {}, {}, nullptr,
         [](const CommandTargets& t) { t.Plan().OnVerify(); }, HasPlan},
        Separator(M::File, kPlanBar),
        {ID_FILE_PRINT, M::File, kPlanBar, "印刷(&P)...", Ctrl(Qt::Key_P), {}, "作業中のﾌｧｲﾙを印刷\n印刷",
         OnView<&CFoliotagView::OnFilePrint>, HasPlan},
        {ID_FILE_PRINT_PREVIEW, M::File, kPlanBar, "印刷ﾌﾟﾚﾋﾞｭｰ(&V)", {}, {}, "印刷ｲﾒｰｼﾞを表示\n印刷ﾌﾟﾚﾋﾞｭｰ",
         OnView<&CFoliotagView::OnFilePrintPreview>, HasPlan},
        {ID_FILE_PRINT_SETUP, M::File, kBothBars, "ﾌﾟﾘﾝﾀの設定(&U)...", {}, {}, "ﾌﾟﾘﾝﾀおよび印刷ｵﾌﾟｼｮﾝの変更\n印刷設定",
         [](const CommandTargets& t) { t.app.OnFilePrintSetup(); }},
        Separator(M::File),
        // The placeholder of the recent plans, which take its place while there are any.
        {ID_FILE_MRU_FILE1, M::File, kBothBars, "最新のﾌｧｲﾙ", {}, {}, "指定のﾌｧｲﾙを開く", OnRecent<0>, HasRecent<0>},
        {ID_FILE_MRU_FILE1 + 1, M::None, kBothBars, nullptr, {}, {}, "指定のﾌｧｲﾙを開く", OnRecent<1>, HasRecent<1>},
        {ID_FILE_MRU_FILE1 + 2, M::None, kBothBars, nullptr, {}, {}, "指定のﾌｧｲﾙを開く", OnRecent<2>, HasRecent<2>},
        {ID_FILE_MRU_FILE4, M::None, kBothBars, nullptr, {}, {}, "指定のﾌｧｲﾙを開く", OnRecent<3>, HasRecent<3>},
        Separator(M::File),
        {ID_APP_EXIT, M::File, kBothBars, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", {}, {}, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了",
         [](const CommandTargets& t) { t.frame.close(); }},
        // Printing without the dialog has no item; the shell's print verb is its way in.
        {ID_FILE_PRINT_DIRECT, M::None, kPlanBar, nullptr, {}, {}, nullptr, OnView<&CFoliotagView::OnFilePrintDirect>, HasPlan},

        {ID_EDIT_UNDO, M::Edit, kPlanBar, "元に戻す(&U)", Ctrl(Qt::Key_Z), {QKeySequence(Qt::ALT | Qt::Key_Backspace)},
         "直前に行った動作を元に戻す\n元に戻す", [](const CommandTargets& t) { t.Plan().Undo().Undo(); },
         [](const CommandTargets& t) { return t.child && t.Plan().Undo().canUndo(); }},
        {ID_EDIT_REDO, M::Edit, kPlanBar, "やり直し(&Y)", Ctrl(Qt::Key_Y), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
         "取り消した操作をやり直す\nやり直し", [](const CommandTargets& t) { t.Plan().Undo().Redo(); },
         [](const CommandTargets& t) { return t.child && t.Plan().Undo().canRedo(); }},
        Separator(M::Edit),
        {ID_WRITE_COMMENT, M::Edit, kPlanBar, "コメント記入(&M)", Ctrl(Qt::Key_M), {}, "コメント記入\nコメント記入",
         OnView<&CFoliotagView::OnWriteComment>, HasPlan},
        {ID_SPECIFY_SOURCE_FILE, M::Edit, kPlanBar, "元ファイル指定(&F)", Ctrl(Qt::Key_F), {}, "画像ファイル指定\n画像ファイル指定",
         OnView<&CFoliotagView::OnSpecifySourceFile>, HasPlan},
        {ID_EDIT_CLEAR, M::Edit, kPlanBar, "クリア(&L)", Ctrl(Qt::Key_L), {}, "行クリア\n行クリア", OnView<&CFoliotagView::OnClearRow>, HasPlan},
        {ID_RELINK, M::Edit, kPlanBar, "リンクの再設定(&R)...", {}, {}, "見つからない元ファイルをフォルダから探して指定し直す\nリンクの再設定",
         OnView<&CFoliotagView::OnRelink>, HasPlan},
        Separator(M::Edit),
        {ID_UNNUMBERED, M::Edit, kPlanBar, "ノンブルなし(&B)", Ctrl(Qt::Key_B), {}, "選択したページにノンブルを入れない／入れる\nノンブルなし",
         OnView<&CFoliotagView::OnToggleUnnumbered>, HasPlan},
        {ID_UNNUMBER_COVERS, M::Edit, kPlanBar, "表紙をノンブルなしに(&H)", Ctrl(Qt::Key_H), {}, "表紙の4ページにノンブルを入れない\n表紙をノンブルなしに",
         OnView<&CFoliotagView::OnUnnumberCovers>, HasPlan},
        Separator(M::Edit),
        // Cut, copy and paste, adding and deleting pages are shown as the program always had them,
        // without a handler.
        {ID_EDIT_CUT, M::Edit, kPlanBar, "切り取り(&T)", Ctrl(Qt::Key_X), {QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
         "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに移動\n切り取り"},
        {ID_EDIT_COPY, M::Edit, kPlanBar, "ｺﾋﾟｰ(&C)", Ctrl(Qt::Key_C), {QKeySequence(Qt::CTRL | Qt::Key_Insert)},
         "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\nｺﾋﾟｰ"},
        {ID_EDIT_PASTE, M::Edit, kPlanBar, "貼り付け(&P)", Ctrl(Qt::Key_V), {QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
         "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け\n貼り付け"},
        Separator(M::Edit),
        {ID_ADD_PAGE, M::Edit, kPlanBar, "ページ追加(&A)", Ctrl(Qt::Key_A)},
        {ID_DELETE_PAGE, M::Edit, kPlanBar, "ページ削除(&D)", Ctrl(Qt::Key_D)},

        {ID_FONT, M::Settings, kPlanBar, "フォント(&F)", {}, {}, nullptr, OnView<&CFoliotagView::OnFont>, HasPlan},
        {ID_POSITION, M::Settings, kPlanBar, "位置(&P)", {}, {}, nullptr, OnView<&CFoliotagView::OnPosition>, HasPlan},
        {ID_LOAD_SETTINGS, M::Settings, kPlanBar, "読み込み(&L)", {}, {}, nullptr, OnView<&CFoliotagView::OnLoadSettings>, HasPlan},
        {ID_EXPORT_SETTINGS, M::Settings, kPlanBar, "書き出し(&S)", {}, {}, nullptr, OnView<&CFoliotagView::OnExportSettings>, HasPlan},
        Separator(M::Settings),
        {ID_PATH_MAPPINGS, M::Settings, kPlanBar, "パスの対応(&W)...", {}, {}, "Windows のパスが見つかるフォルダを設定\nパスの対応",
         [](const CommandTargets& t) { t.app.OnPathMappings(t.child ? &t.Plan() : nullptr); }},

        {ID_VIEW_TOOLBAR, M::View, kBothBars, "ﾂｰﾙ ﾊﾞｰ(&T)", {}, {}, "ﾂｰﾙ ﾊﾞｰの表示/非表示\nﾂｰﾙ ﾊﾞｰの表示切替",
         [](const CommandTargets& t) { t.frame.ToolBar().setVisible(!t.frame.ToolBar().isVisibleTo(&t.frame)); }, nullptr,
         [](const CommandTargets& t) { return t.frame.ToolBar().isVisibleTo(&t.frame); }},
        {ID_VIEW_STATUS_BAR, M::View, kBothBars, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)", {}, {}, "ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示\nｽﾃｰﾀｽ ﾊﾞｰの表示切替",
         [](const CommandTargets& t) { t.frame.statusBar()->setVisible(!t.frame.statusBar()->isVisibleTo(&t.frame)); }, nullptr,
         [](const CommandTargets& t) { return t.frame.statusBar()->isVisibleTo(&t.frame); }},
        {ID_PREVIEW, M::View, kPlanBar, "プレビュー(&P)", {}, {}, nullptr, OnView<&CFoliotagView::OnPreview>, HasPlan},
        {ID_SPREAD_PREVIEW, M::View, kPlanBar, "見開き(&W)", {}, {}, nullptr, OnView<&CFoliotagView::OnSpreadPreview>, HasPlan},
        Separator(M::View, kPlanBar),
        {ID_MESSAGE_BOX_PER_PAGE, M::View, kPlanBar, "メッセージを 1 ページずつ表示(&M)", {}, {},
         "実行のメッセージを、終わりの一覧でなく 1 ページごとの箱で表示\nメッセージを 1 ページずつ表示",
         [](const CommandTargets& t) { t.app.Host().SetBoxPerPageMessage(!t.app.Host().BoxPerPageMessage()); }, nullptr,
         [](const CommandTargets& t) { return t.app.Host().BoxPerPageMessage(); }},

        {ID_WINDOW_NEW, M::Window, kPlanBar, "新しいｳｨﾝﾄﾞｳを開く(&N)", {}, {}, "作業中のｳｨﾝﾄﾞｳを複写して表示\n新しいｳｨﾝﾄﾞｳ",
         [](const CommandTargets& t) { t.Plan().CreateFrame(); }, HasPlan},
        {ID_WINDOW_CASCADE, M::Window, kPlanBar, "重ねて表示(&C)", {}, {}, "ｳｨﾝﾄﾞｳを重ねて表示\n重ねて表示",
         [](const CommandTargets& t) { t.frame.MdiArea().cascadeSubWindows(); }, AnyWindow},
        {ID_WINDOW_TILE_HORZ, M::Window, kPlanBar, "並べて表示(&T)", {}, {}, "ｳｨﾝﾄﾞｳを並べて表示\n並べて表示",
         [](const CommandTargets& t) { t.frame.MdiArea().tileSubWindows(); }, AnyWindow},
        {ID_WINDOW_ARRANGE, M::Window, kPlanBar, "ｱｲｺﾝの整列(&A)", {}, {}, "ｱｲｺﾝをｳｨﾝﾄﾞｳの下に整列\nｱｲｺﾝの整列",
         [](const CommandTargets& t) { t.frame.ArrangeIcons(); }, AnyWindow},
        {ID_NEXT_PANE, M::None, kBothBars, nullptr, QKeySequence(Qt::Key_F6), {}, "次のｳｨﾝﾄﾞｳに切り替える\n次のﾍﾟｲﾝ",
         [](const CommandTargets& t) { t.frame.MdiArea().activateNextSubWindow(); }, AnyWindow},
        {ID_PREV_PANE, M::None, kBothBars, nullptr, QKeySequence(Qt::SHIFT | Qt::Key_F6), {}, "前のｳｨﾝﾄﾞｳに切り替える\n前のﾍﾟｲﾝ",
         [](const CommandTargets& t) { t.frame.MdiArea().activatePreviousSubWindow(); }, AnyWindow},

        {ID_HELP_GUIDE, M::Help, kBothBars, "使い方(&H)", QKeySequence(Qt::Key_F1), {}, "Foliotag の使い方を表示\n使い方",
         [](const CommandTargets& t) { t.app.OnHelpGuide(); }},
        Separator(M::Help),
        {ID_APP_ABOUT, M::Help, kBothBars, "ﾊﾞｰｼﾞｮﾝ情報(Foliotag) (&A)...", {}, {}, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報",
         [](const CommandTargets& t) { t.app.OnAppAbout(); }, nullptr, nullptr, "ﾊﾞｰｼﾞｮﾝ情報(Foliotag)(&A)..."},
    };
}
// clang-format on

} // namespace

// The tool bar's buttons in order, by the rows' ids; 0 is a separator.
const std::vector<int>& ToolBarButtons()
{
    // LoadFrame makes a button for each nonzero id, and its enabled state comes from the row of
    // that id; cut, copy and paste have rows without run, so their buttons stay greyed.
    static const std::vector<int> buttons = {
        ID_FILE_NEW,   ID_FILE_OPEN, ID_FILE_SAVE, ID_RUN,        0, ID_WRITE_COMMENT, ID_SPECIFY_SOURCE_FILE,
        ID_EDIT_CLEAR, ID_EDIT_CUT,  ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_FILE_PRINT,    ID_APP_ABOUT};
    return buttons;
}

const std::vector<CommandRow>& CommandTable()
{
    // Built on the first call and constant from then on, so pointers into it from FindCommand stay
    // valid while the program runs.
    static const std::vector<CommandRow> table = MakeTable();
    return table;
}

const CommandRow* FindCommand(int id)
{
    // Separators carry id 0, so without this test a search for 0 would find the first of them.
    if (id == 0)
        return nullptr;
    const auto& table = CommandTable();
    // The first match wins, so a second row with an id already in the table would not be reached
    // by id.
    const auto it = std::find_if(table.begin(), table.end(), [id](const CommandRow& row) { return row.id == id; });
    return it == table.end() ? nullptr : &*it;
}

bool RouteCommand(const CommandTargets& targets, int id, bool execute)
{
    const CommandRow* row = FindCommand(id);
    // An unknown id and a row without a handler give the same answer, which greys the item.
    if (!row || !row->run)
        return false;
    const bool enabled = row->enabled ? row->enabled(targets) : true;
    if (enabled && execute)
        row->run(targets);
    // Tells whether the command was allowed before it ran, not how it ended: closing the last plan
    // returns true although HasPlan may fail afterwards.
    return enabled;
}

const char* MenuTitle(MenuPlace place)
{
    // There is no default label, so a compiler that checks enum switches can point here when a
    // MenuPlace is added.
    switch (place) {
    case MenuPlace::File:
        return "ﾌｧｲﾙ(&F)";
    case MenuPlace::Edit:
        return "編集(&E)";
    case MenuPlace::Settings:
        return "設定(&S)";
    case MenuPlace::View:
        return "表示(&V)";
    case MenuPlace::Window:
        return "ｳｨﾝﾄﾞｳ(&W)";
    case MenuPlace::Help:
        return "ﾍﾙﾌﾟ(&H)";
    // None belongs to rows without a menu; it leaves the switch and gets the empty string, so
    // callers have no null pointer to handle.
    case MenuPlace::None:
        break;
    }
    return "";
}
