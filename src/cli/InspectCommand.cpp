// SPDX-License-Identifier: MIT
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"
#include "PageTable.h"
#include "PlanJson.h"

#include "eps/AnalyseEps.h"
#include "framework/TwinPath.h"
#include "framework/WindowsPath.h"
#include "numbering/Forecast.h"
#include "plan/RowRule.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file the analysis could not read would only show undetermined attributes; here it is
// named instead, before anything is printed.
void RequireReadableFile(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw CliExit(kExitBadInput, path + ": cannot read the file: " + std::strerror(errno));
    struct stat st {};
    // A folder opens read-only without an error, so only fstat tells it from a file. When fstat
    // itself fails the path counts as no folder and goes on to the analysis.
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (folder)
        throw CliExit(kExitBadInput, path + ": is a folder, not an EPS file");
}

// A file named by a Windows path is the file its mapping names here.
std::string FileHere(const std::string& file, const std::vector<PathMapping>& mappings)
{
    if (!IsWindowsPath(file))
        return file;
    // Two lookup results end the command here with a message of their own; every other one goes on
    // to the resolved path.
    const ResolvedPath resolved = ResolveStoredPath(file, mappings);
    if (resolved.lookup == PathLookup::Unmapped)
        throw CliExit(kExitBadInput, file + ": a Windows path that no path mapping covers: map " + resolved.root +
                                         " to a folder here (--map, or foliotag paths add)");
    if (resolved.lookup == PathLookup::Ambiguous) {
        std::string names;
        // The separator goes before each name but the first, which gives "a.eps, A.eps".
        for (const std::string& match : resolved.matches)
            names += (names.empty() ? "" : ", ") + match;
        throw CliExit(kExitBadInput,
                      file + ": names several files that differ only by letter case (" + names + "); name one of them");
    }
    return resolved.path;
}

// One analysed file in both its forms: the JSON output is written from the record, the text table
// from the row.
struct Inspected {
    PageRecord record;
    PageRow row;
};

// The file analysed as a page of its own, and described as the list would describe it.
Inspected Inspect(const std::string& path)
{
    Inspected inspected;
    inspected.record.m_sourcePath = path;
    AnalyseEpsFile(path, inspected.record);
    // No plan is at hand, so the forecast runs with default settings. Its verdict is copied into
    // the record below, so both forms agree on whether the page is ready.
    inspected.row = ForecastRecord(inspected.record, NumberingSettings{}, 0, 1).row;
    inspected.record.m_processable = inspected.row.processable ? 1 : 0;
    return inspected;
}

} // namespace

void AddInspectCommand(CLI::App& app)
{
    struct Options {
        std::vector<std::string> files;
        bool json = false;
        std::vector<std::string> maps;
    };
    // The callback runs during parsing, after this function has returned. It holds the shared
    // pointer by value, which keeps alive the fields the options are bound to by reference.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("inspect", "Analyse EPS files as pages of a plan");
    command->footer("Each file is analysed as a page of its own and shown as the page list shows it: ready when "
                    "it can be numbered, else rejected.");
    command->add_option("FILE", options->files, "The EPS files")->required();
    AddJsonFlag(*command, options->json, "Print an array of the analysed page records as JSON");
    AddMapOption(*command, options->maps);
    command->callback([options] {
        // The mappings matter only to a Windows path; a fault in the files stops no other inspection.
        const bool windows = std::any_of(options->files.begin(), options->files.end(),
                                         [](const std::string& file) { return IsWindowsPath(file); });
        const std::vector<PathMapping> mappings = windows ? PathMappingsFor(options->maps) : std::vector<PathMapping>{};
        std::vector<std::string> files;
        // Resolving, checking and analysing are separate passes over all files, and output starts
        // after the last. A bad third file therefore stops the command before the first two are
        // printed.
        for (const std::string& file : options->files)
            files.push_back(FileHere(file, mappings));
        for (const std::string& file : files)
            RequireReadableFile(file);
        std::vector<Inspected> inspected;
        for (const std::string& file : files)
            inspected.push_back(Inspect(file));
        // The header and the cells must be built from the same list, or the values would stand
        // under the wrong titles.
        const std::vector<int> columns = {0, 3, 4, 5, 6, 7, 8, 9, 10};
        const auto out = MakeFormatter(options->json);
        out->BeginTable("", PageColumns(columns));
        // Each row is handed over as two functions, and the formatter calls the one its output
        // needs.
        for (const Inspected& one : inspected)
            out->Row([&] { return PageCells(one.row, columns); },
                     [&](JsonWriter& json) { WriteRecordFields(json, one.record, one.row.processable); });
        out->EndList();
        out->Finish();
    });
}
