// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>

#include <vector>

class CChildFrame;
class CFoliotagApp;
class CFoliotagView;
class CMainFrame;
class OpenPlan;

// What a command works on: the program, its main frame and the active plan's window (none while
// no plan's window is active).
struct CommandTargets {
    CFoliotagApp& app;
    CMainFrame& frame;
    CChildFrame* child;

    CFoliotagView& View() const;
    OpenPlan& Plan() const;
};

// The menus of the menu bar, in their order.
enum class MenuPlace { None, File, Edit, Settings, View, Window, Help };

// Which menu bar shows an item: menu 128 while no plan's window is active, menu 129 while one is.
enum MenuBars : int { kNoPlanBar = 1, kPlanBar = 2, kBothBars = 3 };

// One command of the window. Its menu item (where text is set), its keys, its status-bar prompt
// and tool tip, what it does and when it may are all here; the rows of a menu are in its order,
// and a row without an id is a separator.
struct CommandRow {
    int id = 0;
    MenuPlace menu = MenuPlace::None;
    int bars = kBothBars;
    const char* text = nullptr; // the menu item without its key; nullptr: no menu item
    QKeySequence key = {};      // shown after the item's text, and sent by that key
    std::vector<QKeySequence> otherKeys = {};
    const char* prompt = nullptr;                     // "status-bar prompt\ntool tip"
    void (*run)(const CommandTargets&) = nullptr;     // none: the item is shown, always greyed
    bool (*enabled)(const CommandTargets&) = nullptr; // none: whenever it runs
    bool (*checked)(const CommandTargets&) = nullptr; // none: no check mark
    const char* noPlanText = nullptr;                 // the item's text in menu 128 when it differs
};

const std::vector<CommandRow>& CommandTable();
// The row of id; nullptr when no command has it.
const CommandRow* FindCommand(int id);

// Whether the command id may run now; runs it when execute is set and it may.
bool RouteCommand(const CommandTargets& targets, int id, bool execute);

// The menu bar's title of a place.
const char* MenuTitle(MenuPlace place);

// Tool bar 128 in order, each button a command of the table; 0 is a separator.
const std::vector<int>& ToolBarButtons();
