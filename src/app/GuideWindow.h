// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class Host;
class QWidget;

// The guide for the person at the screen (docs/guide.md, installed as share/foliotag/guide.md):
// where it is found, the installed place first, then beside the program as in the build tree;
// empty when it is nowhere.
QString GuidePath();

// ヘルプ → 使い方: the guide in a window of its own beside the plans, brought forward when it is
// open already; a message naming where it was looked for when it is nowhere.
void ShowGuide(QWidget* parent, Host& host);
