// SPDX-License-Identifier: MIT
#include "CliOptions.h"

#include "framework/UsableCpus.h"

#include <algorithm>
#include <iostream>

// Supplies the option definitions, output helper and command lookup that the command line's
// commands share. The Add functions bind an option to a variable of the caller, which the parser
// fills later, so that variable must live until parsing is done.
CLI::Validator WholeNumber()
{
    return CLI::Validator(
        [](std::string& text) {
            // Skips one sign. "-5" passes with one digit left, while "-" and the empty text have
            // none and are refused. An empty return value tells the parser that the text is
            // accepted.
            const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
            const bool whole =
                text.size() > digits && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
            return whole ? std::string() : "'" + text + "' is not a number";
        },
        "NUMBER");
}

void AddPlanOption(CLI::App& command, std::string& plan)
{
    command.add_option("PLAN", plan, "The plan file (.dai)")->required();
}

void AddQuietFlag(CLI::App& command, bool& quiet)
{
    command.add_flag("-q,--quiet", quiet, "Say nothing when it worked");
}

void AddMapOption(CLI::App& command, std::vector<std::string>& maps)
{
    command
        .add_option("--map", maps,
                    "Where a Windows prefix of the plan's paths is found here, as WINDOWS-PREFIX=LINUX-FOLDER "
                    "('C:\\jobs=/srv/jobs', '\\\\nas\\prepress=/mnt/prepress'); repeatable, and taken "
                    "before the mappings of the configuration files (foliotag paths)")
        ->take_all()
        ->type_name("PREFIX=FOLDER");
}

void AddJsonFlag(CLI::App& command, bool& json, const std::string& help)
{
    command.add_flag("--json", json, help);
}

unsigned DefaultJobs()
{
    return UsableCpus();
}

void Tell(bool quiet, const std::string& line)
{
    if (!quiet)
        std::cout << line << '\n';
}

std::vector<std::string> CommandNames(const CLI::App& app)
{
    std::vector<std::string> names;
    // With a filter CLI11 returns the commands that pass it, used or not; without one it would
    // give only those found on the command line.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(command->get_name());
    return names;
}

bool NamesAnUnknownCommand(const CLI::App& app, int argc, const char* const* argv, std::string& unknown)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Only the first word without a leading dash is judged; later words may be file names.
        if (word.starts_with("-"))
            continue;
        const std::vector<std::string> names = CommandNames(app);
        if (std::find(names.begin(), names.end(), word) != names.end())
            return false;
        unknown = word;
        return true;
    }
    return false;
}
