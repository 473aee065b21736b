// SPDX-License-Identifier: MIT
// The commands that make, show and edit a plan: new, show, assign, comment and clear.
#include "CliSupport.h"
#include "Commands.h"

#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr const char* kPlanHelp = "The plan file (.dai)";
constexpr const char* kPageHelp = "The page, counted from 1";

void AddPlanOption(CLI::App& command, std::string& plan)
{
    command.add_option("PLAN", plan, kPlanHelp)->required();
}

void AddPageOption(CLI::App& command, long long& page)
{
    command.add_option("--page", page, kPageHelp)->required();
}

} // namespace

void AddNewCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        int pages = 0;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("new", "Make a new plan of N pages");
    command->footer("The first two pages get the comments 表1 and 表2, the last two 表3 and 表4 (the covers).");
    command->add_option("PLAN", options->plan, "The plan file to write (.dai)")->required();
    command->add_option("--pages", options->pages, "Number of pages, covers included (4 to 999)")
        ->required()
        ->check(CLI::Range(static_cast<int>(CFoliotagDoc::kMinNewPages), static_cast<int>(CFoliotagDoc::kMaxPages)));
    command->add_flag("--force", options->force, "Replace the file if it exists");
    command->callback([options] {
        struct stat st {};
        if (!options->force && ::lstat(options->plan.c_str(), &st) == 0)
            throw CliExit(kExitBadInput, options->plan + ": the file exists; add --force to replace it");
        // Saving puts a new file in the old one's place, which must never happen to a device or a folder.
        if (::stat(options->plan.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw CliExit(kExitBadInput, options->plan + ": is not a regular file, so not a plan file");
        ScriptedHost host = MakeCliHost();
        CFoliotagDoc doc(host);
        doc.CDocument::OnNewDocument();
        doc.SetUpPages(static_cast<std::uint32_t>(options->pages));
        doc.SetModifiedFlag(true);
        SavePlan(doc, options->plan);
    });
}

void AddShowCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("show", "Print the plan's page list");
    command->footer("Every page's EPS file is analysed anew. The first column tells whether the page has no file "
                    "(empty), a file that can be numbered (ready) or one that cannot (rejected).");
    AddPlanOption(*command, options->plan);
    command->add_flag("--json", options->json, "Print the plan as JSON: outputFolder, filePrefix, settings, pages");
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        const auto doc = OpenPlan(host, options->plan);
        const std::vector<PageRow> rows = RefreshRows(*doc);
        if (options->json)
            PrintJson(PlanJson(*doc, rows));
        else
            std::cout << RowsTable(rows, AllColumns());
    });
}

void AddAssignCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        long long page = 0;
        std::vector<std::string> files;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("assign", "Set EPS files on pages");
    command->footer("The files are sorted by name in byte order and set on the pages from --page on, one a page; "
                    "files beyond the last page are left out. Comments stay as they are.");
    AddPlanOption(*command, options->plan);
    AddPageOption(*command, options->page);
    command->add_option("FILE", options->files, "The EPS files")->required();
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        const auto doc = OpenPlanToChange(host, options->plan);
        const int row = RowOfPage(*doc, options->plan, options->page);
        std::vector<std::string> paths;
        for (const std::string& file : options->files) {
            // What a file dialog would not have offered is refused before the plan changes.
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0)
                throw CliExit(kExitBadInput, file + ": " + std::strerror(errno) + "; nothing was assigned");
            if (S_ISDIR(st.st_mode))
                throw CliExit(kExitBadInput, file + ": is a folder, not an EPS file; nothing was assigned");
            paths.push_back(AbsolutePath(file));
        }
        doc->AssignPaths(row, paths);
        doc->SetModifiedFlag(true);
        SavePlan(*doc, options->plan);

        const std::size_t room = doc->m_pageCount - static_cast<std::uint32_t>(row);
        if (paths.size() > room)
            std::cerr << "foliotag: " << paths.size() - room << " of the files (last in name order) did not fit "
                      << "after page " << doc->m_pageCount << " and were left out\n";
    });
}

void AddCommentCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        long long page = 0;
        std::string text;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("comment", "Set the comment of a page");
    command->footer("An empty TEXT empties the comment; put -- before a TEXT that begins with -.");
    AddPlanOption(*command, options->plan);
    AddPageOption(*command, options->page);
    command->add_option("TEXT", options->text, "The comment")->required();
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        const auto doc = OpenPlanToChange(host, options->plan);
        const int row = RowOfPage(*doc, options->plan, options->page);
        // The comment dialog, typed into and confirmed, as a person would.
        ScriptedHost::DialogScript script;
        script.texts[CCommentDlg::kEditId] = options->text;
        script.button = IDOK;
        host.dialogs.push_back(script);
        if (doc->EditComment(row) != 1)
            throw CliExit(kExitBadInput, options->plan + ": the comment was not taken; nothing was changed");
        SavePlan(*doc, options->plan);
    });
}

void AddClearCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        long long page = 0;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("clear", "Empty a page");
    command->footer("The page's comment (a cover label too), source file and application are emptied.");
    AddPlanOption(*command, options->plan);
    AddPageOption(*command, options->page);
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        const auto doc = OpenPlanToChange(host, options->plan);
        doc->ClearRow(RowOfPage(*doc, options->plan, options->page));
        SavePlan(*doc, options->plan);
    });
}
