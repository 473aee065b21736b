// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CFoliotagDoc;

// Where page index row is written: <folder>/<prefix><NNN>.eps, NNN = row + 1 as "%03d", or the
// number the page is stamped with when the settings ask for names by number.
std::string OutputPath(const CFoliotagDoc& doc, int row);

// The work of one page of a run: its file copied to OutputPath, then the copy stamped when the
// page is processable, or the not-processable message; the messages in the order they arise.
// Nothing for a page without a file. Reads doc only, so pages may run on several threads.
std::vector<std::string> NumberPage(const CFoliotagDoc& doc, int row);

// The plan made ready for NumberPage: every page's processable flag set by the list's rule, as
// the list's refresh sets it. A run that no list has refreshed starts here.
void PrepareRun(CFoliotagDoc& doc);

// Whether page index row has a source file.
bool HasSourceFile(const CFoliotagDoc& doc, int row);

// Called for each page with a file, in page order, with that page's messages.
using PageReport = std::function<void(int row, const std::vector<std::string>& messages)>;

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
std::string ReplacesSource(int row, int sourceRow, const std::string& destination);
std::string SameOutput(int row, int otherRow, const std::string& destination);
} // namespace run_messages
