// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class CMainFrame;

// FOLIOTAG_SCREENSHOT=FILE, with FOLIOTAG_SCREENSHOT_OF naming what: "main" (the window, the
// default), "run", "placement", "messages" (the list at the end of a run into FOLIOTAG_SCREENSHOT_RUN_FOLDER)
// or "spread". Once the window is up the picture goes to FILE and the program ends with 0, or with
// 1 when it could not be taken. scripts/screenshot uses it for the pictures in docs/.
void TakeScreenshotAndQuit(CMainFrame& frame, const QString& path, const QString& what);
