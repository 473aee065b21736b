// SPDX-License-Identifier: MIT
// Missing source files found again by name under a folder, and set on their pages.
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"

#include "framework/ShownText.h"
#include "plan/CFoliotagDoc.h"
#include "plan/Relink.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>

// Registers "relink". The callback works in two passes: FindMovedSources lists the missing files
// with what was found for each, and the loop reports them; then RelinkMovedSources applies the
// same list to the document.
void AddRelinkCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        std::string folder;
        bool dryRun = false;
        bool quiet = false;
        std::vector<std::string> maps;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command =
        app.add_subcommand("relink", "Find missing source files by name under a folder and assign them");
    command->footer("Each page whose file is not where the plan says (moved, or a Windows path that no mapping "
                    "covers) is looked for by its file name under FOLDER and all its subfolders, without regard to "
                    "letter case. One file of that name is set on the page, as assign sets it, and the change is "
                    "printed; several, or none, leave the page as it is and are named on stderr (exit status 1). "
                    "The plan is saved when a page changed.");
    AddPlanOption(*command, options->plan);
    command->add_option("--search", options->folder, "The folder to search")->required();
    command->add_flag("-n,--dry-run", options->dryRun, "Print what would change; the plan is not saved");
    AddQuietFlag(*command, options->quiet);
    AddMapOption(*command, options->maps);
    command->callback([options] {
        struct stat st {};
        // Checked before the plan is loaded. Without it, a mistyped folder would look like a
        // search that found nothing.
        if (::stat(options->folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw CliExit(kExitBadInput, options->folder + ": is no folder; name the folder to search with --search");
        ScriptedHost host = MakeCliHost();
        const auto doc = LoadPlanToChange(host, options->plan, PathMappingsFor(options->maps));
        const std::string folder = AbsolutePath(options->folder);
        // An entry holds the 0-based row, the old path, the file name looked for and the list of
        // files found. The size of that list decides the outcome.
        const std::vector<MovedSource> moved = FindMovedSources(*doc, folder);
        bool refused = false;
        for (const MovedSource& source : moved) {
            const std::string page = "page " + std::to_string(source.row + 1) + ": ";
            // Printed before the change is made, so a dry run and a real one show the same lines.
            if (source.found.size() == 1) {
                Tell(options->quiet, page + ShownText(source.path) + " -> " + ShownText(source.found.front()));
                continue;
            }
            // Only noted here, not thrown, so that one page without a clear match does not stop
            // the others.
            refused = true;
            if (source.found.empty()) {
                std::cerr << "foliotag: " << page << ShownText(source.name) << ": no file of that name under " << folder
                          << "; not changed\n";
                continue;
            }
            std::cerr << "foliotag: " << page << ShownText(source.name) << ": " << source.found.size()
                      << " files of that name under " << folder << " (";
            for (std::size_t i = 0; i < source.found.size(); ++i)
                std::cerr << (i > 0 ? ", " : "") << ShownText(source.found[i]);
            std::cerr << "); not changed\n";
        }
        // With --dry-run the && stops before RelinkMovedSources, so not even the document in
        // memory changes. Otherwise its result is the number of pages changed, and at 0 the plan
        // file is not rewritten.
        if (!options->dryRun && RelinkMovedSources(*doc, moved) > 0)
            SavePlan(*doc, options->plan);
        // Comes after the save: of three missing files, two found once and one not at all, the two
        // are set and saved, and the exit status is still 1.
        if (refused)
            throw CliExit(kExitPageMessage);
    });
}
