// SPDX-License-Identifier: MIT
#pragma once

namespace CLI {
class App;
}

// Each adds one subcommand, with its options and the callback that does the work, to the
// program's command line. A callback ends a failed command by throwing CliExit (CliSupport.h).
void AddNewCommand(CLI::App& app);
void AddShowCommand(CLI::App& app);
void AddInspectCommand(CLI::App& app);
void AddAssignCommand(CLI::App& app);
void AddCommentCommand(CLI::App& app);
void AddClearCommand(CLI::App& app);
void AddRunCommand(CLI::App& app);
void AddProofCommand(CLI::App& app);
// Every output against what a run would write now.
void AddVerifyCommand(CLI::App& app);
void AddPreflightCommand(CLI::App& app);
// Start number, pages left unnumbered, alignment and output names.
void AddNumberingCommand(CLI::App& app);
// "settings export" and "settings load".
void AddSettingsCommand(CLI::App& app);
// "paths list", "paths add" and "paths remove": the path mappings of the configuration files.
void AddPathsCommand(CLI::App& app);
// Missing source files found by name under a folder and assigned.
void AddRelinkCommand(CLI::App& app);
