// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class CFoliotagDoc;
class QWidget;

// ファイル → 校正紙: the binding, paper and enlarged numbers chosen in a small dialog, then the
// PDF's name in a save dialog; the proof sheet of the plan is written there by the same code as
// `foliotag proof`, with a progress dialog. A failure is shown in a message box.
void MakeProofSheet(const CFoliotagDoc& document, const QString& title, QWidget* parent);
