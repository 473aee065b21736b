// SPDX-License-Identifier: MIT
#include "CliSupport.h"
#include "Commands.h"

#include "eps/AnalyseEps.h"
#include "plan/RowRule.h"

#include <CLI/CLI.hpp>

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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw CliExit(kExitBadInput, path + ": cannot read the file: " + std::strerror(errno));
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (folder)
        throw CliExit(kExitBadInput, path + ": is a folder, not an EPS file");
}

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
    inspected.row = DescribeRow(0, inspected.record);
    inspected.record.m_processable = inspected.row.processable ? 1 : 0;
    return inspected;
}

} // namespace

void AddInspectCommand(CLI::App& app)
{
    struct Options {
        std::vector<std::string> files;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("inspect", "Analyse EPS files as pages of a plan");
    command->footer("Each file is analysed as a page of its own and shown as the page list shows it: ready when "
                    "it can be numbered, else rejected.");
    command->add_option("FILE", options->files, "The EPS files")->required();
    command->add_flag("--json", options->json, "Print an array of the analysed page records as JSON");
    command->callback([options] {
        for (const std::string& file : options->files)
            RequireReadableFile(file);
        std::vector<PageRow> rows;
        Json records = Json::array();
        for (const std::string& file : options->files) {
            const Inspected inspected = Inspect(file);
            rows.push_back(inspected.row);
            records.push_back(RecordJson(inspected.record, inspected.row.processable));
        }
        if (options->json)
            PrintJson(records);
        else
            std::cout << RowsTable(rows, {0, 3, 4, 5, 6, 7, 8, 9, 10});
    });
}
