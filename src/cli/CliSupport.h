// SPDX-License-Identifier: MIT
#pragma once

#include "framework/CException.h"
#include "framework/FileLock.h"
#include "framework/PathMapping.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "plan/RowRule.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// JSON objects keep their keys in the order they were written.
using Json = nlohmann::ordered_json;

class CFoliotagDoc;
class Host;
class JsonWriter;
struct NumberingSettings;
struct PageRecord;

// What the program's exit status tells its caller.
constexpr int kExitSuccess = 0;
constexpr int kExitPageMessage = 1; // the command ran, and at least one page got a message
constexpr int kExitBadInput = 2;    // bad usage or unreadable input; nothing was changed
constexpr int kExitCancelled = 130; // stopped by the person, as a shell reports an interrupt

// The exit status of a failure of kind. Every kind but Cancelled ends a command before it
// changed anything, and scripts test for that one status; the message says which kind it was.
int ExitStatus(ErrorKind kind);

// Ends a command early or with a status other than 0: main writes the message, when there is
// one, as "foliotag: <message>" on stderr and exits with the status.
class CliExit : public std::runtime_error {
public:
    explicit CliExit(int status, const std::string& message = {});
    // A failure of kind, with the status ExitStatus gives it.
    CliExit(ErrorKind kind, const std::string& message);
    int Status() const { return m_status; }

private:
    int m_status;
};

// A host for the command line: every message box is written to stderr as it is shown (its
// text as it stands, followed by a line break) and recorded in messages; a dialog without a
// queued script is cancelled.
ScriptedHost MakeCliHost();

// The path mappings of a command: those given with --map (AddMapOption) first, then the user's
// and the system's configuration files (PathMappingFile.h). Throws CliExit(kExitBadInput) naming
// the --map value, or the file and line, of a mapping that cannot be read.
std::vector<PathMapping> PathMappingsFor(const std::vector<std::string>& maps);
// The --map values alone, in order; throws CliExit(kExitBadInput) naming one that cannot be read.
std::vector<PathMapping> CommandLineMappings(const std::vector<std::string>& maps);

// The plan at path, opened as the application opens it (every page re-analysed, its Windows
// paths found through mappings); throws CliExit(kExitBadInput) with one line naming the file
// when it is missing, a folder, unreadable, cut short or not a plan.
std::unique_ptr<CFoliotagDoc> LoadPlan(Host& host, const std::string& path, const std::vector<PathMapping>& mappings);

// The plan at path opened for a change: its lock is taken first (waiting for another program's
// change to end, FileLock) and held until SavePlan, so that no change is lost between the read
// and the save. Throws CliExit(kExitBadInput) as LoadPlan does, and when the wait runs out.
std::unique_ptr<CFoliotagDoc> LoadPlanToChange(Host& host, const std::string& path,
                                               const std::vector<PathMapping>& mappings);

// One line for each page whose path names no file here and for an output folder that is a
// Windows folder no mapping covers, saying why: "page N: <path>: <reason>". Empty when none.
std::vector<std::string> PathNotes(const CFoliotagDoc& doc);

// The plan's lock, or CliExit(kExitBadInput) naming the file when the wait runs out.
FileLock LockPlan(const std::string& path);

// Writes doc to path atomically; throws CliExit(kExitBadInput) naming the file (and, for text
// that Shift-JIS cannot hold, the page and field) when it fails, the old file left as it was.
void SavePlan(CFoliotagDoc& doc, const std::string& path);

// The 0-based row of a 1-based page number; throws CliExit(kExitBadInput) naming the plan
// when it has no such page.
int RowOfPage(const CFoliotagDoc& doc, const std::string& planPath, long long page);

// The full path of path as a plan stores it: a relative path is taken from the current
// folder, and "." and ".." parts are resolved by name.
std::string AbsolutePath(const std::string& path);

// "empty", "ready" or "rejected".
const char* IconName(RowIcon icon);

// The eleven column indexes of the page list, in order.
std::vector<int> AllColumns();

// The rows as a text table of the given columns, one line per row under a header line of the
// list's column titles; column 0 holds the icon's name. Cells are shown as ShownText shows them
// (a line break in a file name cannot start a row of its own), padded to their column's widest
// text in terminal cells (a CJK character takes two) and aligned as the list aligns them.
// last, when given, adds a column after the list's with a cell for each row.
struct LastColumn {
    std::string header;
    std::vector<std::string> cells;
};
std::string RowsTable(const std::vector<PageRow>& rows, const std::vector<int>& columns,
                      const LastColumn* last = nullptr);

// A single-precision value as a JSON number with the fewest digits that read back as the same
// float (8.267722, not 8.267722129821777); null for an infinity or NaN.
Json FloatJson(float value);

// The record's members under their names without "m_" (sourcePath, comment, creator, ...,
// padChannels, blockSize), with processable as given.
Json RecordJson(const PageRecord& page, bool processable);

// A page's preflight warnings as JSON ([{"key", "text"}]) and as lines ("page N: key: text").
Json PreflightJson(const std::vector<PreflightWarning>& warnings);
std::string PreflightLines(int row, const std::vector<PreflightWarning>& warnings);
// What show says of a plan without a trim whose pages' images are a standard size plus a
// usual bleed (the first such page's, and how many pages share it); nothing otherwise.
std::optional<std::string> TrimGuessLine(const CFoliotagDoc& doc);

// One page of `show --json`, from the page's forecast: page (1-based), icon, cells (eleven texts),
// storedSourcePath (the path as the plan file holds it, StoredText; sourcePath is the file it
// names here) and the record's keys, processable as the list decides it; unnumbered, forecast
// (what the run will do: "numbered", "copiedUnnumbered", "failed" or "noFile"), number (the
// visible number the copy will carry, null for none), noNumberReason (why it carries none, or
// why the run fails it), hiddenNumber (the number the copy carries at its spine edge, null for
// none); readError (an errno value) where the file could not be read; reason (why the list
// refuses the page, RejectionReason; empty when it takes it). pageCount tells the covers.
Json PageJson(int row, const PageRecord& page, const NumberingSettings& settings, int pageCount);
// The options beyond the settings file's original keys: Offset, Align, NamesByNumber, Binding,
// Hidden, HiddenSize (points), HiddenGutter, HiddenY, Knockout.
Json NumberingJson(const NumberingSettings& settings);
// The number page index row will carry as a cell: the forecast's ノンブル cell.
std::string StampedCell(const CFoliotagDoc& doc, int row);

// The 21 keys of a settings file with the plan's values (bytes as numbers, not hexadecimal).
Json SettingsJson(const CFoliotagDoc& doc);

// The whole plan for `show --json`: outputFolder, storedOutputFolder (as the file holds it),
// outputFolderReason (OutputFolderNote), filePrefix,
// settings, numbering and pages; rows are the
// plan's refreshed rows (RefreshRows).
Json PlanJson(const CFoliotagDoc& doc, const std::vector<PageRow>& rows);
// The same, written into out as it is made.
void WritePlanJson(JsonWriter& out, const CFoliotagDoc& doc, const std::vector<PageForecast>& forecasts);

// The pages worked on at once by default: one per core.
unsigned DefaultJobs();

// One line on a terminal (stderr), rewritten after every page and erased at the end; nothing
// when stderr is not a terminal.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t total);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Clear();
    void Show(std::size_t done, const std::string& what);

private:
    std::size_t m_total;
    bool m_shown;
    bool m_drawn = false;
};

// Writes json to stdout, indented by two, followed by a line break; bytes that are not UTF-8
// (a keyword or path taken from a file) are replaced by U+FFFD.
void PrintJson(const Json& json);
