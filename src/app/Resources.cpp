// SPDX-License-Identifier: MIT
#include "app/Resources.h"

#include "app/CommandTable.h"
#include "ui/CommandIds.h"

#include <map>

namespace {
// Goes through the whole command table once for each place, so the menus follow the order of the
// list below and the items in each follow the order of their rows. row.bars is a set of bits, and
// a row may appear on both bars; bar has to be exactly one of the two constants, since it is also
// compared for equality.
std::vector<MenuResource> MenuOf(int bar)
{
    std::vector<MenuResource> menus;
    for (MenuPlace place :
         {MenuPlace::File, MenuPlace::Edit, MenuPlace::Settings, MenuPlace::View, MenuPlace::Window, MenuPlace::Help}) {
        MenuResource menu{QString::fromUtf8(MenuTitle(place)), {}};
        bool hasItem = false;
        for (const CommandRow& row : CommandTable()) {
            if (row.menu != place || !(row.bars & bar))
                continue;
            // Id 0 marks a separator, passed on as a null text. It does not set hasItem, so a menu
            // holding nothing but separators is left out.
            if (row.id == 0) {
                menu.items.push_back({QString(), 0});
                continue;
            }
            // A row without a text for this bar gets no menu item, though Accelerators still lists
            // its keys.
            const char* text = bar == kNoPlanBar && row.noPlanText ? row.noPlanText : row.text;
            if (!text)
                continue;
            QString shown = QString::fromUtf8(text);
            // The key follows a tab in portable form, as in "Text\tCtrl+O".
            if (!row.key.isEmpty())
                shown += QLatin1Char('\t') + row.key.toString(QKeySequence::PortableText);
            menu.items.push_back({shown, row.id});
            hasItem = true;
        }
        if (hasItem)
            menus.push_back(std::move(menu));
    }
    return menus;
}
} // namespace

const std::vector<MenuResource>& NoPlanMenu()
{
    // Built at the first call and then kept, so the reference stays good for later callers.
    static const std::vector<MenuResource> menu = MenuOf(kNoPlanBar);
    return menu;
}

const std::vector<MenuResource>& PlanMenu()
{
    static const std::vector<MenuResource> menu = MenuOf(kPlanBar);
    return menu;
}

const std::vector<AcceleratorResource>& Accelerators()
{
    static const std::vector<AcceleratorResource> table = [] {
        std::vector<AcceleratorResource> keys;
        // Neither the menu nor the bars of a row matter here: keys of commands that stand in no
        // menu are included. Each row gives its main key first, then the others.
        for (const CommandRow& row : CommandTable()) {
            if (!row.key.isEmpty())
                keys.push_back({row.key, row.id});
            for (const QKeySequence& key : row.otherKeys)
                keys.push_back({key, row.id});
        }
        return keys;
    }();
    return table;
}

QString LoadString(int id)
{
    // The strings of no command, kept as the program always had them.
    static const std::map<int, const char*> table = {
        {IDR_MAINFRAME, "FolioTagger"},
        {IDR_FOTAGTYPE, "\nFotag\nFotag\nFotag ﾌｧｲﾙ (*.dai)\n.dai\nFoliotag.Document\nFotag Document"},
        {AFX_IDS_APP_TITLE, "Foliotag"},
        {AFX_IDS_IDLEMESSAGE, "ﾚﾃﾞｨ"},
        {57605, "印刷ｵﾌﾟｼｮﾝの変更\nﾍﾟｰｼﾞ ﾚｲｱｳﾄ"},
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
        {57633, "すべて消去\nすべて消去"},
        {57636, "指定した文字列の検索\n検索"},
        {57640, "ﾃｷｽﾄを全て繰り返し置換\n全て置換"},
        {57641, "指定した文字列の置換\n置換"},
        {57642, "ﾌｧｲﾙ内のすべてを選択\nすべて選択"},
        {57652, "ｳｨﾝﾄﾞｳを並べて表示\n並べて表示"},
        {57653, "作業中のｳｨﾝﾄﾞｳを分割\n分割"},
        {59136, "EXT"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
        {59140, "OVR"},
        {59141, "REC"},
        {ID_INDICATOR_KANA, "ｶﾅ"},
    };
    // A command's own prompt goes before the table. An id with a row but no prompt still falls
    // through to the table.
    if (const CommandRow* row = FindCommand(id); row && row->prompt)
        return QString::fromUtf8(row->prompt);
    const auto it = table.find(id);
    return it == table.end() ? QString() : QString::fromUtf8(it->second);
}

QString CommandPrompt(int id)
{
    // The part before the first newline, or the whole string if there is none: 57653 gives
    // "作業中のｳｨﾝﾄﾞｳを分割" here and "分割" from CommandTip.
    return LoadString(id).section(QLatin1Char('\n'), 0, 0);
}

QString CommandTip(int id)
{
    const QString text = LoadString(id);
    // Everything after the first newline, including any further newlines; a string without one has
    // no tip.
    return text.contains(QLatin1Char('\n')) ? text.section(QLatin1Char('\n'), 1) : QString();
}
