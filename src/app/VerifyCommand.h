// SPDX-License-Identifier: MIT
#pragma once

class CFoliotagDoc;
class Host;
class QWidget;

// ファイル → 検証: the folder asked for (the plan's output folder to start with), then every
// page's output there checked against what a run would write now, by the same code as
// `foliotag verify`, with a progress dialog; the verdicts are listed page by page, with the
// counts above them. Nothing is written.
void VerifyOutputFolder(const CFoliotagDoc& document, Host& host, QWidget* parent);
