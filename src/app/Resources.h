// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QString>

#include <vector>

// The command vocabulary of the window: both menus, the accelerator table, the tool bar and the
// string table, each keyed by command id.

struct MenuItemResource {
    const char* text; // nullptr for a separator
    int id;
};

struct MenuResource {
    const char* title;
    std::vector<MenuItemResource> items;
};

// Menu 128, while no plan is open, and menu 129, while a plan's window is active.
const std::vector<MenuResource>& NoPlanMenu();
const std::vector<MenuResource>& PlanMenu();

struct AcceleratorResource {
    QKeySequence key;
    int id;
};
// The 14 keys of the accelerator table.
const std::vector<AcceleratorResource>& Accelerators();
// The keys a menu item names after its tab that the table has not: each sends its item's
// command, so every key a menu shows does what it says.
std::vector<AcceleratorResource> MenuHintKeys();

// Tool bar 128 in order; 0 is a separator.
const std::vector<int>& ToolBarButtons();

// The string of id: its status-bar prompt, a newline, its tool tip. Empty when there is none.
QString LoadString(int id);
QString CommandPrompt(int id);
QString CommandTip(int id);

constexpr int IDR_MAINFRAME = 128;
constexpr int IDR_FOTAGTYPE = 129;
constexpr int AFX_IDS_APP_TITLE = 57344;
constexpr int AFX_IDS_IDLEMESSAGE = 57345;
constexpr int ID_INDICATOR_KANA = 59142;
constexpr int ID_INDICATOR_CAPS = 59137;
constexpr int ID_INDICATOR_NUM = 59138;
constexpr int ID_INDICATOR_SCRL = 59139;
