// SPDX-License-Identifier: MIT
#pragma once

#include "numbering/stamp/Stamp.h"

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

class CFoliotagDoc;

// The run: every page with a source file copied into the output folder and, where it can carry
// one, its number drawn into the copy. Both front ends run it through these free functions over
// the plan (its pages, its numbering settings, its folder and prefix): PrepareRun, then
// NumberPages with a RunControl, reading what became of each page as a PageOutcome.

// Where page index row is written: <folder>/<prefix><NNN>.eps, NNN = row + 1 as "%03d". With
// names by number NNN is the number the page is stamped with, and a page that carries none is
// <prefix>_<NNN>.eps by its position, which no stamped number can name.
std::string OutputPath(const CFoliotagDoc& doc, int row);

// What became of one page of a run.
enum class PageResult {
    NoFile,           // the page has no source file: nothing was written
    Numbered,         // the output is the source's copy with the page's number drawn in
    CopiedUnnumbered, // the output is a byte copy of a page that carries no number by design
    Failed,           // the output was left as it was (or is still missing); a message says why
    Cancelled,        // the run was stopped before this page was published: the output is as it was
    Refused,          // the page's output clashes with a source or another output: nothing was written
};

// One page of a run as a value: what became of it, which page and files it was, and the texts
// that tell a person why (in the order they arose). reason is the page list's reason for
// refusing the page when it was copied without its number for that (empty otherwise).
struct PageOutcome {
    PageResult result = PageResult::NoFile;
    std::vector<std::string> messages;
    int row = -1;
    std::string source;
    std::string destination;
    std::string reason;
};

// What the page's finished copy is, by the publishing rule: <prefix>NNN.eps is replaced only by
// a copy that carries the page's number, or by a byte copy of a page that carries none by design
// (the options leave it unnumbered, or the list's rule refused the file it read). carriesNumber:
// the options give the page a number; readError: why the analysis could not read the file (0
// when it did); processable: the list's rule took the page; stamp: what the stamp did to the
// copy (not looked at unless the page is to carry its number and was taken).
PageResult PublishingRule(bool carriesNumber, int readError, bool processable, StampResult stamp);

// The work of one page of a run: its file copied into a private file beside OutputPath, the copy
// stamped when the page carries a number and is processable, and the copy renamed over OutputPath
// when the publishing rule allows it; what became of the page, with its messages. Reads doc only,
// so pages may run on several threads. A stop asked for before the copy is renamed leaves the
// output as it was (the private copy is removed) and the page Cancelled.
PageOutcome NumberPage(const CFoliotagDoc& doc, int row, std::stop_token stop = {});

// The plan made ready for a run, with its folder and prefix set: every page's processable flag
// set by the list's rule, as the list's refresh sets it. Returns the pages that stop the run
// (SourceClashes), each Refused with its message; when there are any, nothing may be written.
// Both front ends call it before NumberPages.
std::vector<PageOutcome> PrepareRun(CFoliotagDoc& doc);

// Whether page index row has a source file.
bool HasSourceFile(const CFoliotagDoc& doc, int row);
// The indexes of the pages with a source file, in page order.
std::vector<int> RowsWithSourceFile(const CFoliotagDoc& doc);

// The pages whose output would replace a page's source (its own or another's) as the files
// are now, or that share an output name with an earlier page, each with its message; a run
// with any writes nothing.
std::vector<std::pair<int, std::string>> SourceClashes(const CFoliotagDoc& doc);

// How far a run is: pages done among the pages with a file, and the one just done.
struct RunProgress {
    std::size_t done = 0;
    std::size_t total = 0;
    const PageOutcome& page;
};

// How a front end follows and stops a run.
//
// progress is called once for each page with a file (in a refused run, for each page that
// clashes), in page order, as soon as that page and every page before it are done (a page
// written is then in place, on disk); always on the thread that called NumberPages, never two
// at once, and never after NumberPages returned. The outcome it is given lives only for the
// call: copy what is kept. It must not change the plan, which the workers are reading; a Qt
// front end that runs NumberPages on a worker thread posts what it shows to the GUI thread (a
// queued signal or QMetaObject::invokeMethod with Qt::QueuedConnection).
//
// stop comes from a std::stop_source the front end keeps; request_stop() may be called from
// any thread, the GUI thread's キャンセル included, at any time. The pages already published
// stay; a page being worked on is not published; the pages after it are not started. Each of
// those is still reported to progress, as Cancelled.
//
// prepared, for tests, is called on the thread that prepared a page (copied, stamped and put on
// disk, not yet renamed into place), with its row: a stop asked for there lands between a page's
// preparation and its turn.
struct RunControl {
    std::function<void(const RunProgress&)> progress;
    std::stop_token stop;
    std::function<void(int row)> prepared;
};

// How a run ended.
enum class RunEnd {
    Finished,  // every page with a file was worked on (some may have failed)
    Refused,   // a source clash stopped it before anything was written; the clashes are Refused
    Cancelled, // a stop was asked for: the pages reported Cancelled were left as they were
};

// The counts of a run, for its summary.
struct RunSummary {
    RunEnd end = RunEnd::Finished;
    std::size_t numbered = 0;
    std::size_t copiedUnnumbered = 0;
    std::size_t failed = 0;
    std::size_t cancelled = 0;
    std::size_t refused = 0;
    // The first page with a file whose output the run did not write (failed, stopped or
    // refused), and that output; -1 when it wrote every one.
    int firstNotWritten = -1;
    std::string firstNotWrittenOutput;
};

// The run: nothing is written when SourceClashes finds any (each clashing page is reported
// Refused with its message, and the run ends Refused); else the private files a killed run left
// in the output folder are removed and every page goes through NumberPage's work, on up to jobs
// threads at once. The workers prepare pages (PageSteps.h) ahead of their turn, no more than
// a bounded window of them, and the calling thread renames them into place first to last: at
// every moment (a stop, a kill) the folder holds the outputs of the pages up to one and none of
// this run's after it, and a page is reported once it is in place. A page whose file another
// program holds is the exception: it is set aside and published after the others. A stop
// cancels every page not yet published, those prepared ahead included. The files written are those of a
// serial run: when a page's source or an existing output is the output of another page, the
// pages run strictly one after the other. A failure no message
// covers (out of memory) is thrown at its page, in page order, after the reports before it.
RunSummary NumberPages(const CFoliotagDoc& doc, unsigned jobs, const RunControl& control);

// The same run, reporting only each page's row and outcome.
using PageReport = std::function<void(int row, const PageOutcome& outcome)>;
void NumberPages(const CFoliotagDoc& doc, unsigned jobs, const PageReport& report);
