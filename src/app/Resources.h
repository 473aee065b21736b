// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QString>

#include <vector>

// The command vocabulary of the window: both menus, the accelerator table, the tool bar and the
// string table, each keyed by command id. The menus, the keys and the commands' strings are made
// from the command table (CommandTable.h); the rest are the strings that belong to no command.

struct MenuItemResource {
    QString text; // "text\tkey"; null for a separator
    int id;
};

struct MenuResource {
    QString title;
    std::vector<MenuItemResource> items;
};

// Menu 128, while no plan is open, and menu 129, while a plan's window is active.
const std::vector<MenuResource>& NoPlanMenu();
const std::vector<MenuResource>& PlanMenu();

struct AcceleratorResource {
    QKeySequence key;
    int id;
};
// Every key of the command table: the one a menu item names after its tab and the others.
const std::vector<AcceleratorResource>& Accelerators();

// The string of id: its status-bar prompt, a newline, its tool tip. Empty when there is none.
// kStringsOfNoCommand of them belong to no command.
QString LoadString(int id);
QString CommandPrompt(int id);
QString CommandTip(int id);
constexpr int kStringsOfNoCommand = 31;

constexpr int IDR_MAINFRAME = 128;
constexpr int IDR_FOTAGTYPE = 129;
constexpr int AFX_IDS_APP_TITLE = 57344;
constexpr int AFX_IDS_IDLEMESSAGE = 57345;
constexpr int ID_INDICATOR_KANA = 59142;
constexpr int ID_INDICATOR_CAPS = 59137;
constexpr int ID_INDICATOR_NUM = 59138;
constexpr int ID_INDICATOR_SCRL = 59139;
