// SPDX-License-Identifier: MIT
#pragma once

#include "numbering/Stamp.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CFoliotagDoc;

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
};

struct PageOutcome {
    PageResult result = PageResult::NoFile;
    std::vector<std::string> messages; // in the order they arose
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
// so pages may run on several threads.
PageOutcome NumberPage(const CFoliotagDoc& doc, int row);

// The plan made ready for NumberPage: every page's processable flag set by the list's rule, as
// the list's refresh sets it. A run that no list has refreshed starts here.
void PrepareRun(CFoliotagDoc& doc);

// Whether page index row has a source file.
bool HasSourceFile(const CFoliotagDoc& doc, int row);
// The indexes of the pages with a source file, in page order.
std::vector<int> RowsWithSourceFile(const CFoliotagDoc& doc);

// Called for each page with a file, in page order, with what became of it. A run refused before
// anything was written reports each clashing page as failed, with its message.
using PageReport = std::function<void(int row, const PageOutcome& outcome)>;

// Every page through NumberPage, on up to jobs threads at once; report runs on the calling
// thread, in page order, as soon as a page and all pages before it are done. The files written
// are those of a serial run: when a page's source or an existing output is the output of
// another page, the pages run one after the other.
void NumberPages(const CFoliotagDoc& doc, unsigned jobs, const PageReport& report);

// The pages whose output would replace a page's source (its own or another's) as the files
// are now, or that share an output name with an earlier page, each with its message; a run
// with any writes nothing.
std::vector<std::pair<int, std::string>> SourceClashes(const CFoliotagDoc& doc);
// The folder the run dialog opens with: the plan's output folder when it is a folder here;
// else the folder of the plan's file, or the home folder for a plan not saved yet (a stored
// default such as "c:" names no folder on this system). The plan itself is not changed.
std::string RunDialogFolder(const CFoliotagDoc& doc);

namespace run_messages {
std::string CopyFailed(const std::string& source, const std::string& destination, int code);
// The copy of a page whose stored path names no file here, with the reason (PageRecord::m_pathNote).
std::string SourceNotHere(const std::string& source, const std::string& destination, const std::string& note);
std::string NotProcessable(const std::string& source, const std::string& destination);
std::string Unreadable(const std::string& source, int code);
std::string KeywordNotFound(const std::string& source, const std::string& keyword);
std::string LeftAsItWas(int row, const std::string& destination, int code);
std::string ReplacesSource(int row, int sourceRow, const std::string& destination);
std::string SameOutput(int row, int otherRow, const std::string& destination);
} // namespace run_messages
