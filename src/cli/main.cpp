// SPDX-License-Identifier: MIT
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"

#include "framework/CException.h"
#include "framework/FileLock.h"
#include "framework/HeapLimit.h"
#include "framework/ShownText.h"
#include "framework/StartupMemory.h"
#include "framework/Version.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <new>
#include <optional>
#include <string>

namespace {

// The command line from the table of commands to the command's end; a status when it ends before
// any command runs (help, a usage fault), nothing when the command ran to its end.
std::optional<int> RunCommandLine(int argc, char** argv)
{
    CLI::App app{"Foliotag: page plans (.dai) of EPS pages, and page numbers stamped into their copies.\n"
                 "Exit status: 0 success, 1 a page got a message, 2 bad usage or unreadable input.",
                 "foliotag"};
    app.set_version_flag("--version", "foliotag " FOLIOTAG_VERSION);
    app.require_subcommand(1);
    AddNewCommand(app);
    AddShowCommand(app);
    AddInspectCommand(app);
    AddAssignCommand(app);
    AddCommentCommand(app);
    AddClearCommand(app);
    AddRunCommand(app);
    AddProofCommand(app);
    AddVerifyCommand(app);
    AddPreflightCommand(app);
    AddNumberingCommand(app);
    AddSettingsCommand(app);
    AddPathsCommand(app);
    AddRelinkCommand(app);

    // A mistyped or missing command gets the list of the right ones, not a generic complaint.
    std::string names;
    for (const std::string& name : CommandNames(app))
        names += (names.empty() ? "" : ", ") + name;
    if (std::string unknown; NamesAnUnknownCommand(app, argc, argv, unknown)) {
        std::cerr << "foliotag: unknown command '" << unknown << "'; the commands are " << names
                  << " (foliotag --help describes them)\n";
        return kExitBadInput;
    }
    if (argc == 1) {
        std::cerr << "foliotag: name a command: " << names << " (foliotag --help describes them)\n";
        return kExitBadInput;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help asked for is a success; every other fault of the command line is bad usage.
        return app.exit(error) == 0 ? kExitSuccess : kExitBadInput;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    FitHeapsToAddressSpace();
    int status = kExitSuccess;
    // Every command's waits for files that other programs hold end together (run sets its own).
    const LockWaitBudget lockWaits(kDefaultLockWaitBudget);
    try {
        // From here a failed allocation is reported below, also while the commands are set up.
        EndStartupMemoryGuard();
        if (const std::optional<int> ended = RunCommandLine(argc, argv))
            return *ended;
    } catch (const CliExit& exit) {
        if (*exit.what() != '\0')
            std::cerr << "foliotag: " << ShownText(exit.what()) << '\n';
        status = exit.Status();
    } catch (const CException& error) {
        std::cerr << "foliotag: " << ShownText(error.what()) << '\n';
        status = ExitStatus(error.Kind());
    } catch (const std::bad_alloc&) {
        std::cerr << "foliotag: out of memory; close other programs or give this one more memory, and try again\n";
        status = ExitStatus(ErrorKind::Resource);
    } catch (const std::exception& error) {
        std::cerr << "foliotag: " << ShownText(error.what()) << '\n';
        status = kExitBadInput;
    }

    if (TakeNoLocksNote())
        std::cerr << "foliotag: note: this file system gives no file locks (as a network mount whose lock manager is "
                     "not running); the files were used without them, so a change another program made meanwhile "
                     "would go unnoticed\n";

    // Output that never arrived (a full disk, a closed pipe) must not pass for success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "foliotag: writing the output failed\n";
        return kExitBadInput;
    }
    return status;
}
