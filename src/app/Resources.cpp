// SPDX-License-Identifier: MIT
#include "app/Resources.h"

#include "ui/CommandIds.h"

#include <algorithm>
#include <map>

// Holds the program's menus, shortcut keys, tool bar and strings in tables that are built on the
// first call and live to the end of the program, so the references handed out stay valid. The
// command id ties them together: a menu item, a key, a button and a status text belong to one
// command when they carry the same id. MenuHintKeys derives further shortcuts from both menus and
// the accelerator table, and CommandPrompt and CommandTip cut their part out of what LoadString
// finds. The texts are UTF-8 and are decoded when read.
const std::vector<MenuResource>& NoPlanMenu()
{
    static const std::vector<MenuResource> menu = {
        {"ﾌｧｲﾙ(&F)",
         {{"新規作成(&N)\tCtrl+N", ID_FILE_NEW},
          {"開く(&O)...\tCtrl+O", ID_FILE_OPEN},
          {nullptr, 0},
          {"ﾌﾟﾘﾝﾀの設定(&U)...", ID_FILE_PRINT_SETUP},
          {nullptr, 0},
          {"最新のﾌｧｲﾙ", ID_FILE_MRU_FILE1},
          {nullptr, 0},
          {"ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", ID_APP_EXIT}}},
        {"表示(&V)", {{"ﾂｰﾙ ﾊﾞｰ(&T)", ID_VIEW_TOOLBAR}, {"ｽﾃｰﾀｽ ﾊﾞｰ(&S)", ID_VIEW_STATUS_BAR}}},
        {"ﾍﾙﾌﾟ(&H)", {{"ﾊﾞｰｼﾞｮﾝ情報(Foliotag)(&A)...", ID_APP_ABOUT}}},
    };
    return menu;
}

// The key after an item's tab is more than a label: MenuHintKeys parses it and makes it a shortcut
// if the accelerator table does not have it. Changing "Ctrl+R" here therefore moves the key of
// ID_RUN, while changing "Ctrl+S" would leave the table's Ctrl+S working as before. Two items must
// not name the same new key, as the first one found keeps it.
const std::vector<MenuResource>& PlanMenu()
{
    static const std::vector<MenuResource> menu = {
        {"ﾌｧｲﾙ(&F)",
         {{"新規作成(&N)\tCtrl+N", ID_FILE_NEW},
          {"開く(&O)...\tCtrl+O", ID_FILE_OPEN},
          {"閉じる(&C)", ID_FILE_CLOSE},
          {"上書き保存(&S)\tCtrl+S", ID_FILE_SAVE},
          {"名前を付けて保存(&A)...", ID_FILE_SAVE_AS},
          {nullptr, 0},
          {"実行(&R)\tCtrl+R", ID_RUN},
          {"校正紙(&K)...", ID_PROOF_SHEET},
          {"検証(&E)...", ID_VERIFY},
          {nullptr, 0},
          {"印刷(&P)...\tCtrl+P", ID_FILE_PRINT},
          {"印刷ﾌﾟﾚﾋﾞｭｰ(&V)", ID_FILE_PRINT_PREVIEW},
          {"ﾌﾟﾘﾝﾀの設定(&U)...", ID_FILE_PRINT_SETUP},
          {nullptr, 0},
          {"最新のﾌｧｲﾙ", ID_FILE_MRU_FILE1},
          {nullptr, 0},
          {"ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", ID_APP_EXIT}}},
        {"編集(&E)",
         {{"元に戻す(&U)\tCtrl+Z", ID_EDIT_UNDO},
          {"やり直し(&Y)\tCtrl+Y", ID_EDIT_REDO},
          {nullptr, 0},
          {"コメント記入(&M)\tCtrl+M", ID_WRITE_COMMENT},
          {"元ファイル指定(&F)\tCtrl+F", ID_SPECIFY_SOURCE_FILE},
          {"クリア(&L)\tCtrl+L", ID_EDIT_CLEAR},
          {"リンクの再設定(&R)...", ID_RELINK},
          {nullptr, 0},
          {"ノンブルなし(&B)\tCtrl+B", ID_UNNUMBERED},
          {"表紙をノンブルなしに(&H)\tCtrl+H", ID_UNNUMBER_COVERS},
          {nullptr, 0},
          {"切り取り(&T)\tCtrl+X", ID_EDIT_CUT},
          {"ｺﾋﾟｰ(&C)\tCtrl+C", ID_EDIT_COPY},
          {"貼り付け(&P)\tCtrl+V", ID_EDIT_PASTE},
          {nullptr, 0},
          {"ページ追加(&A)\tCtrl+A", ID_ADD_PAGE},
          {"ページ削除(&D)\tCtrl+D", ID_DELETE_PAGE}}},
        {"設定(&S)",
         {{"フォント(&F)", ID_FONT},
          {"位置(&P)", ID_POSITION},
          {"読み込み(&L)", ID_LOAD_SETTINGS},
          {"書き出し(&S)", ID_EXPORT_SETTINGS},
          {nullptr, 0},
          {"パスの対応(&W)...", ID_PATH_MAPPINGS}}},
        {"表示(&V)",
         {{"ﾂｰﾙ ﾊﾞｰ(&T)", ID_VIEW_TOOLBAR},
          {"ｽﾃｰﾀｽ ﾊﾞｰ(&S)", ID_VIEW_STATUS_BAR},
          {"プレビュー(&P)", ID_PREVIEW},
          {"見開き(&W)", ID_SPREAD_PREVIEW}}},
        {"ｳｨﾝﾄﾞｳ(&W)",
         {{"新しいｳｨﾝﾄﾞｳを開く(&N)", ID_WINDOW_NEW},
          {"重ねて表示(&C)", ID_WINDOW_CASCADE},
          {"並べて表示(&T)", ID_WINDOW_TILE_HORZ},
          {"ｱｲｺﾝの整列(&A)", ID_WINDOW_ARRANGE}}},
        {"ﾍﾙﾌﾟ(&H)", {{"ﾊﾞｰｼﾞｮﾝ情報(Foliotag) (&A)...", ID_APP_ABOUT}}},
    };
    return menu;
}

// A command may have several keys: Ctrl+Z and Alt+Backspace both send ID_EDIT_UNDO. A key may
// stand here only once with one meaning, and it takes precedence over a menu item that names the
// same key, because MenuHintKeys passes over keys it finds in this table.
const std::vector<AcceleratorResource>& Accelerators()
{
    static const std::vector<AcceleratorResource> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
        {QKeySequence(Qt::CTRL | Qt::Key_P), ID_FILE_PRINT},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), ID_EDIT_REDO},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), ID_EDIT_REDO},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
        {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
    };
    return table;
}

// Walks the menu without a plan first, then the plan menu, and builds a new list at each call.
// With the present tables the result is Ctrl+R, M, F, L, B, H, A and D, in that order; the other
// hints, such as Ctrl+N and Ctrl+P, are in the accelerator table already.
std::vector<AcceleratorResource> MenuHintKeys()
{
    std::vector<AcceleratorResource> keys;
    for (const auto* menu : {&NoPlanMenu(), &PlanMenu()})
        for (const MenuResource& popup : *menu)
            for (const MenuItemResource& item : popup.items) {
                // Separators have no text and so no key.
                if (!item.text)
                    continue;
                const QString text = QString::fromUtf8(item.text);
                const qsizetype tab = text.indexOf(QLatin1Char('\t'));
                // An item without a tab, such as the one for ID_FILE_CLOSE, shows no key and gets
                // none.
                if (tab < 0)
                    continue;
                // Takes what follows the tab, "Ctrl+R" from the item of ID_RUN. The portable
                // format reads the English key names the same way under any system language, which
                // the native format need not do.
                const QKeySequence key(text.mid(tab + 1), QKeySequence::PortableText);
                const auto same = [&key](const AcceleratorResource& entry) { return entry.key == key; };
                // The search in the list built so far matters because the two menus share items: a
                // key shown in both would otherwise be entered twice, and Qt treats a shortcut
                // that is registered twice as ambiguous and triggers neither.
                if (key.isEmpty() || std::any_of(Accelerators().begin(), Accelerators().end(), same) ||
                    std::any_of(keys.begin(), keys.end(), same))
                    continue;
                keys.push_back({key, item.id});
            }
    return keys;
}

// The two zeros make three groups: files and the run, then editing, then printing and the
// program's information. Each id here has an entry with a tool tip in LoadString; a new button
// needs one too, or CommandTip gives an empty text for it.
const std::vector<int>& ToolBarButtons()
{
    static const std::vector<int> buttons = {
        ID_FILE_NEW,   ID_FILE_OPEN, ID_FILE_SAVE, ID_RUN,        0, ID_WRITE_COMMENT, ID_SPECIFY_SOURCE_FILE,
        ID_EDIT_CLEAR, ID_EDIT_CUT,  ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_FILE_PRINT,    ID_APP_ABOUT};
    return buttons;
}

// Looks the id up in a map made once from the list below. If an id were entered twice, the first
// text would stay and the second would be dropped without a word, so look for an existing entry
// before adding one. Entries such as the application title and the indicators are a single line,
// while that of IDR_FOTAGTYPE is a row of fields parted by newlines and not a prompt with its tip.
QString LoadString(int id)
{
    static const std::map<int, const char*> table = {
        {IDR_MAINFRAME, "FolioTagger"},
        {IDR_FOTAGTYPE, "\nFotag\nFotag\nFotag ﾌｧｲﾙ (*.dai)\n.dai\nFoliotag.Document\nFotag Document"},
        {ID_SPECIFY_SOURCE_FILE, "画像ファイル指定\n画像ファイル指定"},
        {ID_WRITE_COMMENT, "コメント記入\nコメント記入"},
        {ID_RUN, "実行\n実行"},
        {ID_UNNUMBERED, "選択したページにノンブルを入れない／入れる\nノンブルなし"},
        {ID_UNNUMBER_COVERS, "表紙の4ページにノンブルを入れない\n表紙をノンブルなしに"},
        {ID_RELINK, "見つからない元ファイルをフォルダから探して指定し直す\nリンクの再設定"},
        {ID_PATH_MAPPINGS, "Windows のパスが見つかるフォルダを設定\nパスの対応"},
        {AFX_IDS_APP_TITLE, "Foliotag"},
        {AFX_IDS_IDLEMESSAGE, "ﾚﾃﾞｨ"},
        {ID_FILE_NEW, "新規にﾌｧｲﾙを作成\n新規ﾌｧｲﾙ"},
        {ID_FILE_OPEN, "既存のﾌｧｲﾙを開く\n開く"},
        {ID_FILE_CLOSE, "作業中のﾌｧｲﾙを閉じる\n閉じる"},
        {ID_FILE_SAVE, "作業中のﾌｧｲﾙを保存\n保存"},
        {ID_FILE_SAVE_AS, "作業中のﾌｧｲﾙを新しい名前で保存\n名前を付けて保存"},
        {57605, "印刷ｵﾌﾟｼｮﾝの変更\nﾍﾟｰｼﾞ ﾚｲｱｳﾄ"},
        {ID_FILE_PRINT_SETUP, "ﾌﾟﾘﾝﾀおよび印刷ｵﾌﾟｼｮﾝの変更\n印刷設定"},
        {ID_FILE_PRINT, "作業中のﾌｧｲﾙを印刷\n印刷"},
        {ID_FILE_PRINT_PREVIEW, "印刷ｲﾒｰｼﾞを表示\n印刷ﾌﾟﾚﾋﾞｭｰ"},
        {57616, "指定のﾌｧｲﾙを開く"},
        {57617, "指定のﾌｧｲﾙを開く"},
        {57618, "指定のﾌｧｲﾙを開く"},
        {57619, "指定のﾌｧｲﾙを開く"},
        {57620, "指定のﾌｧｲﾙを開く"},
        {57621, "指定のﾌｧｲﾙを開く"},
        {57622, "指定のﾌｧｲﾙを開く"},
        {57623, "指定のﾌｧｲﾙを開く"},
        {57624, "指定のﾌｧｲﾙを開く"},
        {57625, "指定のﾌｧｲﾙを開く"},
        {57626, "指定のﾌｧｲﾙを開く"},
        {57627, "指定のﾌｧｲﾙを開く"},
        {57628, "指定のﾌｧｲﾙを開く"},
        {57629, "指定のﾌｧｲﾙを開く"},
        {57630, "指定のﾌｧｲﾙを開く"},
        {57631, "指定のﾌｧｲﾙを開く"},
        {ID_EDIT_CLEAR, "行クリア\n行クリア"},
        {57633, "すべて消去\nすべて消去"},
        {ID_EDIT_COPY, "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\nｺﾋﾟｰ"},
        {ID_EDIT_CUT, "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに移動\n切り取り"},
        {57636, "指定した文字列の検索\n検索"},
        {ID_EDIT_PASTE, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け\n貼り付け"},
        {57640, "ﾃｷｽﾄを全て繰り返し置換\n全て置換"},
        {57641, "指定した文字列の置換\n置換"},
        {57642, "ﾌｧｲﾙ内のすべてを選択\nすべて選択"},
        {ID_EDIT_UNDO, "直前に行った動作を元に戻す\n元に戻す"},
        {ID_EDIT_REDO, "取り消した操作をやり直す\nやり直し"},
        {ID_WINDOW_NEW, "作業中のｳｨﾝﾄﾞｳを複写して表示\n新しいｳｨﾝﾄﾞｳ"},
        {ID_WINDOW_ARRANGE, "ｱｲｺﾝをｳｨﾝﾄﾞｳの下に整列\nｱｲｺﾝの整列"},
        {ID_WINDOW_CASCADE, "ｳｨﾝﾄﾞｳを重ねて表示\n重ねて表示"},
        {ID_WINDOW_TILE_HORZ, "ｳｨﾝﾄﾞｳを並べて表示\n並べて表示"},
        {57652, "ｳｨﾝﾄﾞｳを並べて表示\n並べて表示"},
        {57653, "作業中のｳｨﾝﾄﾞｳを分割\n分割"},
        {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
        {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
        {ID_NEXT_PANE, "次のｳｨﾝﾄﾞｳに切り替える\n次のﾍﾟｲﾝ"},
        {ID_PREV_PANE, "前のｳｨﾝﾄﾞｳに切り替える\n前のﾍﾟｲﾝ"},
        {59136, "EXT"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
        {59140, "OVR"},
        {59141, "REC"},
        {ID_INDICATOR_KANA, "ｶﾅ"},
        {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰの表示/非表示\nﾂｰﾙ ﾊﾞｰの表示切替"},
        {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示\nｽﾃｰﾀｽ ﾊﾞｰの表示切替"},
    };
    const auto it = table.find(id);
    // An unknown id gives an empty string and no error, so a command without an entry simply has
    // no prompt and no tip.
    return it == table.end() ? QString() : QString::fromUtf8(it->second);
}

// Everything before the first newline. A text of one line comes back whole, and that of
// IDR_FOTAGTYPE, which begins with a newline, gives an empty prompt.
QString CommandPrompt(int id)
{
    return LoadString(id).section(QLatin1Char('\n'), 0, 0);
}

// Everything after the first newline: for ID_EDIT_REDO that is "やり直し". A text of one line, such as
// the application title, has no tip.
QString CommandTip(int id)
{
    const QString text = LoadString(id);
    return text.contains(QLatin1Char('\n')) ? text.section(QLatin1Char('\n'), 1) : QString();
}
