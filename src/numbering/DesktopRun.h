// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

class CFoliotagDoc;
struct RunSummary;

// The desktop program's side of the run, through the plan's Host: the run dialog, then the run
// of Run.h with the progress dialog and each page's messages in a box. The command line calls
// the same run without these dialogs.

// The run dialog for the output folder and prefix; on OK they are stored in the plan (marked
// changed when either is new) and the pages are numbered (NumberAllPages). Cancel changes
// nothing.
void RunNumbering(CFoliotagDoc& doc);

// PrepareRun and NumberPages on the CPUs this process may use, on a thread beside the screen's
// (Host::RunBeside): the progress dialog follows the pages in order, its キャンセル stops the
// run, and each message is shown with the page list's reason while the run waits; a clash
// shows its message and writes nothing. "以降はまとめて表示" ends the boxes, and the run's
// messages are listed together at its end. Outputs already in the folder are replaced only
// when the person agrees (MayReplaceOutputs; a no ends the run, Cancelled, before anything is
// written). The summary (RunSummaryText) comes last, however
// the run ended. The plan is only read.
RunSummary NumberAllPages(CFoliotagDoc& doc);

// How many of the files the run would write are in the output folder already.
std::size_t ExistingOutputs(const CFoliotagDoc& doc);
// Whether the run may go on: yes when no output is there yet or the person said so for this
// plan before; else the question, how many files it would replace, with "don't ask again".
bool MayReplaceOutputs(CFoliotagDoc& doc);

// How a run ended and how many pages came out how, in the desktop program's words.
std::string RunSummaryText(const RunSummary& summary);
