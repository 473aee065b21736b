// SPDX-License-Identifier: MIT
#pragma once

class CFoliotagDoc;

// The desktop program's side of the run, through the plan's Host: the run dialog, then the run
// of Run.h with the progress dialog and each page's messages in a box. The command line calls
// the same run without these dialogs.

// The run dialog for the output folder and prefix; on OK they are stored in the plan, the
// pages are numbered (NumberAllPages) and the plan is marked changed. Cancel changes nothing.
void RunNumbering(CFoliotagDoc& doc);

// PrepareRun and NumberPages on the CPUs this process may use, the progress dialog following
// the pages in order and each message shown with the page list's reason; a clash shows its
// message and writes nothing. "以降はまとめて表示" ends the boxes, and the run's messages are
// listed together at its end.
void NumberAllPages(CFoliotagDoc& doc);
