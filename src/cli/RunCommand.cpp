// SPDX-License-Identifier: MIT
// Stands in for the numbering run until it is built: the command exists, says so and fails.
#include "CliSupport.h"
#include "Commands.h"

#include <CLI/CLI.hpp>

#include <iostream>

void AddRunCommand(CLI::App& app)
{
    CLI::App* run = app.add_subcommand("run", "Copy every assigned page into the output folder and number it");
    run->allow_extras();
    run->callback([] {
        std::cerr << "foliotag run: not available yet\n";
        throw CliExit(kExitBadInput);
    });
}
