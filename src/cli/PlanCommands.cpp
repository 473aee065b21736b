// SPDX-License-Identifier: MIT
// The commands that make, show and edit a plan: new, show, assign, comment and clear.
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"
#include "PageTable.h"
#include "PlanJson.h"
#include "PreflightText.h"

#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"
#include "plan/PlanPaths.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

constexpr const char* kPageHelp = "The page, counted from 1";

// The option writes into page by reference, so the variable has to outlive the parse; the callers
// pass a member of their shared options. The highest page is not known until the plan is loaded,
// so RowOfPage checks the range later.
void AddPageOption(CLI::App& command, long long& page)
{
    command.add_option("--page", page, kPageHelp)->required()->check(WholeNumber());
}

// The folder a new file at path goes into: "." for a bare name.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at position 0 means the root folder: for /new.dai the part before the slash is
    // empty, so "/" is returned instead. For jobs/new.dai the result is jobs.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Adds a plain s for every count but 1, so 0 gives "0 files". A noun with another plural does not
// fit here.
std::string Counted(std::size_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "page 3" or "pages 3 to 7", for count pages from 0-based row on.
std::string PageSpan(int row, int count)
{
    // A count of 0 is worded like a count of 1. Otherwise row + count is already the last page
    // counted from 1: row 2 with count 5 covers rows 2 to 6, which are pages 3 to 7.
    if (count <= 1)
        return "page " + std::to_string(row + 1);
    return "pages " + std::to_string(row + 1) + " to " + std::to_string(row + count);
}

} // namespace

void AddNewCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        int pages = 0;
        bool force = false;
        bool quiet = false;
    };
    // Shared with the callback, which runs after this function has returned; the members' initial
    // values stand for options that are not given. The other commands below do the same.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("new", "Make a new plan of N pages");
    command->footer("The first two pages get the comments 表1 and 表2, the last two 表3 and 表4 (the covers).");
    command->add_option("PLAN", options->plan, "The plan file to write (.dai)")->required();
    // The parser refuses a count outside the limits, so the callback can pass it to SetUpPages
    // without a test of its own. The help text spells the limits out by hand and has to be changed
    // together with kMinNewPages and kMaxPages.
    command->add_option("--pages", options->pages, "Number of pages, covers included (4 to 999)")
        ->required()
        ->check(WholeNumber())
        ->check(CLI::Range(static_cast<int>(CFoliotagDoc::kMinNewPages), static_cast<int>(CFoliotagDoc::kMaxPages)));
    command->add_flag("--force", options->force, "Replace the file if it exists");
    AddQuietFlag(*command, options->quiet);
    command->callback([options] {
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link whose target is missing also counts
        // as existing and needs --force. The stat below follows the link, to judge what it leads
        // to.
        if (!options->force && ::lstat(options->plan.c_str(), &st) == 0)
            throw CliExit(kExitBadInput, options->plan + ": the file exists; add --force to replace it");
        // Saving puts a new file in the old one's place, which must never happen to a device or a folder.
        if (::stat(options->plan.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw CliExit(kExitBadInput, options->plan + ": is not a regular file, so not a plan file");
        // Checked ahead of the save so that the message can name the missing folder. A bare name
        // such as new.dai is checked against ".".
        const std::string folder = FolderOf(options->plan);
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw CliExit(kExitBadInput,
                          options->plan + ": the folder " + folder + " does not exist; create it or name another");
        ScriptedHost host = MakeCliHost();
        CFoliotagDoc doc(host);
        // The qualified name runs the base class's function and no override of it in CFoliotagDoc.
        // The pages are then set up by SetUpPages, with the count from --pages.
        doc.CDocument::OnNewDocument();
        doc.SetUpPages(static_cast<std::uint32_t>(options->pages));
        doc.SetModifiedFlag(true);
        SavePlan(doc, options->plan);
        Tell(options->quiet, options->plan + ": a new plan of " + std::to_string(options->pages) + " pages");
    });
}

void AddShowCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        bool json = false;
        std::vector<std::string> maps;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("show", "Print the plan's page list");
    command->footer("Every page's EPS file is analysed anew. The first column tells whether the page has no file "
                    "(empty), a file that can be numbered (ready) or one that cannot (rejected); the last, the "
                    "number the page will be stamped with. Below the table, a line for each preflight warning "
                    "(see foliotag preflight), and for a plan without a trim whose pages are a standard size "
                    "plus bleed, that size. A path that no path mapping covers is named on stderr, "
                    "with --json too. In the JSON, outputFolder and each page's sourcePath are the paths here (a "
                    "Windows path found through the mappings); storedOutputFolder and storedSourcePath are the text "
                    "the plan file holds, its Shift-JIS bytes decoded, a byte that is no text written as the "
                    "character U+EF00 plus its value (\\uef80 to \\uefff).");
    AddPlanOption(*command, options->plan);
    AddJsonFlag(*command, options->json,
                "Print the plan as JSON: outputFolder, storedOutputFolder, filePrefix, settings, numbering, "
                "pages");
    AddMapOption(*command, options->maps);
    command->callback([options] {
        // The document is built on this host, so the host is declared first and thus destroyed
        // last. Each command that opens a plan keeps this order.
        ScriptedHost host = MakeCliHost();
        // LoadPlan is used and not LoadPlanToChange, because nothing is written and so no lock
        // needs to be held.
        const auto doc = LoadPlan(host, options->plan, PathMappingsFor(options->maps));
        // Every page's forecast once, its preflight with it, on as many threads as the analysis.
        const std::vector<PageForecast> forecasts = ForecastPages(*doc, WithPreflight::Yes);
        // The list shows such a page as unknown in every column; here is why, in either form.
        for (const std::string& note : PathNotes(*doc))
            std::cerr << "foliotag: " << note << '\n';
        // From here on one sequence of calls serves both forms. The formatter is chosen by the
        // flag, and each row below hands it both a way to make the cells and a way to write the
        // JSON members.
        const auto out = MakeFormatter(options->json);
        out->Field("outputFolder", doc->m_outputFolder);
        out->Field("storedOutputFolder", StoredText(doc->m_outputFolder, doc->m_outputFolderAsRead));
        out->Field("outputFolderReason", OutputFolderNote(doc->m_outputFolder));
        out->Field("filePrefix", doc->m_filePrefix);
        out->Object("settings", [&](JsonWriter& json) { WriteSettingsFields(json, *doc); });
        out->Object("numbering", [&](JsonWriter& json) { WriteNumberingFields(json, doc->m_numbering); });
        std::vector<TextColumn> columns = PageColumns(AllColumns());
        // This head stands after the columns of the list, and each row below adds its number cell
        // in the same place; the two additions have to change together.
        columns.push_back({"ノンブル", TextAlign::Right});
        out->BeginTable("pages", std::move(columns));
        // The forecasts are in page order, so i picks the forecast and the record in m_pages of
        // the same page.
        for (std::size_t i = 0; i < forecasts.size(); ++i) {
            const int row = static_cast<int>(i);
            out->Row(
                [&] {
                    // The cells come from the row held in the forecast, the same one
                    // WritePageFields reads, so the table and the JSON describe a page alike.
                    std::vector<std::string> cells = PageCells(forecasts[i].row, AllColumns());
                    cells.push_back(forecasts[i].numberCell);
                    return cells;
                },
                [&](JsonWriter& json) { WritePageFields(json, row, *doc->m_pages[i], forecasts[i]); });
        }
        // Closes what BeginTable opened. The lines after it are separate text and belong to no
        // row.
        out->EndList();
        // A plan without the option prints only its table, as it always did.
        if (doc->m_numbering.m_formats != PageFormats::Grey)
            out->Text(std::string("formats: ") + FormatsName(doc->m_numbering.m_formats));
        // An empty result means there is no size to suggest, and then no line is added.
        if (const auto guess = TrimGuessLine(*doc))
            out->Text(*guess);
        // A second pass over the pages, so that the warnings follow the whole table and do not
        // break up its rows. A page for which PreflightLines returns nothing adds no line.
        for (std::size_t i = 0; i < forecasts.size(); ++i)
            for (const std::string& line : PreflightLines(static_cast<int>(i), forecasts[i].preflight))
                out->Text(line);
        out->Finish();
    });
}

void AddAssignCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        long long page = 0;
        std::vector<std::string> files;
        bool quiet = false;
        std::vector<std::string> maps;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("assign", "Set EPS files on pages");
    command->footer("The files are sorted by the bytes of their names in Shift-JIS (as the plan stores them) and "
                    "set on the pages from --page on, one a page; "
                    "files beyond the last page are left out. Comments stay as they are. A file in the folder of a "
                    "path mapping is stored as its Windows path when the plan's other pages hold Windows paths, so "
                    "that the plan still opens on Windows; otherwise as its full Linux path.");
    AddPlanOption(*command, options->plan);
    AddPageOption(*command, options->page);
    // A vector takes all the words that follow PLAN. The order they are typed in does not matter,
    // since the files are sorted by name before they are set.
    command->add_option("FILE", options->files, "The EPS files")->required();
    AddQuietFlag(*command, options->quiet);
    AddMapOption(*command, options->maps);
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        // The plan is locked from here on. The document owns the lock, so it has to stay alive
        // until SavePlan is done.
        const auto doc = LoadPlanToChange(host, options->plan, PathMappingsFor(options->maps));
        // The page is checked before the files, and both before AssignPaths, so a wrong page
        // number or a single bad file ends the command with the plan as it was.
        const int row = RowOfPage(*doc, options->plan, options->page);
        std::vector<std::string> paths;
        for (const std::string& file : options->files) {
            // What a file dialog would not have offered is refused before the plan changes.
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0)
                throw CliExit(kExitBadInput, file + ": " + std::strerror(errno) + "; nothing was assigned");
            if (S_ISDIR(st.st_mode))
                throw CliExit(kExitBadInput, file + ": is a folder, not an EPS file; nothing was assigned");
            // A relative name is completed now, while the current folder is the one it was typed
            // in: p001.eps given in /jobs is passed on as /jobs/p001.eps.
            paths.push_back(AbsolutePath(file));
        }
        // The whole list is passed, even when it is longer than the pages left; the surplus is
        // counted further down for the note.
        doc->AssignPaths(row, paths);
        doc->SetModifiedFlag(true);
        SavePlan(*doc, options->plan);

        // The pages from row to the end. In a plan of 8 pages, --page 7 gives row 6 and room 2;
        // with 5 files, set is 2 and 3 are reported as left out. RowOfPage has made sure that row
        // is below m_pageCount, so the unsigned subtraction cannot wrap around.
        const std::size_t room = doc->m_pageCount - static_cast<std::uint32_t>(row);
        const std::size_t set = std::min(paths.size(), room);
        // Told after the save, so the message does not appear for a plan that could not be
        // written.
        Tell(options->quiet,
             options->plan + ": " + Counted(set, "file") + " set on " + PageSpan(row, static_cast<int>(set)));
        // Files left over are no error: the plan is already saved with those that fit, and the
        // command ends normally after this note.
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
        bool quiet = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("comment", "Set the comment of a page");
    command->footer("An empty TEXT empties the comment; put -- before a TEXT that begins with -.");
    AddPlanOption(*command, options->plan);
    AddPageOption(*command, options->page);
    // required() asks for the word to be there, not for it to hold any text, so "" is accepted and
    // empties the comment.
    command->add_option("TEXT", options->text, "The comment")->required();
    AddQuietFlag(*command, options->quiet);
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        // This command has no --map option, so PathMappingsFor gets an empty list from the command
        // line.
        const auto doc = LoadPlanToChange(host, options->plan, PathMappingsFor({}));
        const int row = RowOfPage(*doc, options->plan, options->page);
        // The comment dialog, typed into and confirmed, as a person would.
        ScriptedHost::DialogScript script;
        // kEditId says which field receives the text and IDOK which button closes the dialog. The
        // script has to be in host.dialogs before EditComment runs, because that call is what
        // brings up the dialog.
        script.texts[CCommentDlg::kEditId] = options->text;
        script.button = IDOK;
        host.dialogs.push_back(script);
        // Every result but Changed ends the command before SavePlan, so a comment the dialog did
        // not take never reaches the file.
        if (doc->EditComment(row) != EditResult::Changed)
            throw CliExit(kExitBadInput, options->plan + ": the comment was not taken; nothing was changed");
        SavePlan(*doc, options->plan);
        Tell(options->quiet,
             options->plan + ": " + PageSpan(row, 1) + (options->text.empty() ? ": comment emptied" : ": comment set"));
    });
}

void AddClearCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        long long page = 0;
        bool quiet = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("clear", "Empty a page");
    command->footer("The page's comment (a cover label too), source file and application are emptied.");
    AddPlanOption(*command, options->plan);
    AddPageOption(*command, options->page);
    AddQuietFlag(*command, options->quiet);
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        const auto doc = LoadPlanToChange(host, options->plan, PathMappingsFor({}));
        // A page the plan does not have ends the command here, before ClearRow changes anything.
        const int row = RowOfPage(*doc, options->plan, options->page);
        doc->ClearRow(row);
        SavePlan(*doc, options->plan);
        Tell(options->quiet, options->plan + ": " + PageSpan(row, 1) + " cleared");
    });
}
