// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class CFoliotagDoc;
class QWidget;

// ファイル → 校正紙: the binding (the plan's first), paper, enlarged numbers and what is proofed
// (the sources, or the numbered copies in a folder, the output folder first) chosen in a small
// dialog, then the PDF's name in a save dialog that starts in the plan's folder; the proof sheet
// of the plan is written there by the same code as `foliotag proof`, with a progress dialog. A
// box says where it was written, or why it was not. The plan is left as it was.
void MakeProofSheet(CFoliotagDoc& document, const QString& title, QWidget* parent);
