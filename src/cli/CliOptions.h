// SPDX-License-Identifier: MIT
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

// Refuses an option value that is not a whole number (digits, a sign in front at most) with
// "'abc' is not a number", before any range check or conversion sees it.
CLI::Validator WholeNumber();

// The PLAN argument every command on a plan has: the plan file, required, into plan.
void AddPlanOption(CLI::App& command, std::string& plan);

// The --quiet flag of a command that changes a plan or runs it: no line saying what was done.
void AddQuietFlag(CLI::App& command, bool& quiet);

// The --map option of a command that reads a plan: "WINDOWS-PREFIX=LINUX-FOLDER", repeatable; the
// values go to maps, for PathMappingsFor (CliSupport.h).
void AddMapOption(CLI::App& command, std::vector<std::string>& maps);

// The --json flag of a command whose output has a JSON form: into json, for MakeFormatter
// (Formatter.h); help says what the JSON holds.
void AddJsonFlag(CLI::App& command, bool& json, const std::string& help);

// The pages worked on at once by default (--jobs): one per CPU this process may use.
unsigned DefaultJobs();

// Writes line to stdout, ended by a line break, unless quiet.
void Tell(bool quiet, const std::string& line);

// The names of the program's commands, in the order they were added.
std::vector<std::string> CommandNames(const CLI::App& app);

// Whether the first word of the command line that is not an option names one of the commands; a
// command line of options only (--help, --version) is left to the parser. unknown gets the word.
bool NamesAnUnknownCommand(const CLI::App& app, int argc, const char* const* argv, std::string& unknown);
