// SPDX-License-Identifier: MIT
#include "support/RunProgram.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Starts programs for the tests with an environment put together here and collects what they leave
// behind. RunProgram sends the output to files in the scratch folder, waits for the end and then
// reads them back, so no pipe can fill up and block the program. PrivateChildEnvironment hands out
// the same kind of environment for tests that spawn by themselves.
extern char** environ;

namespace {

// An entry without "=" counts as a name as a whole, since find then gives npos.
std::string NameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// Entries are added in order of precedence, each only when its name is not there yet: the given
// ones, the private configuration folders, then this process's own. A given "HOME=/a" therefore
// keeps out the inherited HOME.
std::vector<std::string> ChildEnvironment(const std::string& scratchDir, const std::vector<std::string>& given)
{
    std::vector<std::string> entries = given;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
        if (std::none_of(given.begin(), given.end(), [&](const std::string& e) { return NameOf(e) == name; }))
            entries.push_back(std::string(name) + "=" + scratchDir + "/.config-" + name);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const std::string& e) { return NameOf(e) == NameOf(inherited); }))
            entries.push_back(inherited);
    }
    return entries;
}

} // namespace

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& scratchDir, const std::string& workingDir,
                          const std::vector<std::string>& environment)
{
    const std::string outPath = scratchDir + "/.stdout", errPath = scratchDir + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added, so the opens above come before the change of
    // folder and a relative scratchDir still counts from this process's folder.
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of argv, which must not change or go away before the
    // spawn. The same holds for childEnvironment below.
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    std::vector<std::string> childEnvironment = ChildEnvironment(scratchDir, environment);
    std::vector<char*> environmentPointers;
    for (std::string& entry : childEnvironment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramOutcome outcome;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return outcome;
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus)) << program << " did not exit normally (signal or crash)";
    // The expectation above does not end the function, so the output of a crashed program is still
    // read and returned, with status -1.
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    outcome.out = ReadFile(outPath);
    outcome.err = ReadFile(errPath);
    return outcome;
}

std::string ProgramOnPath(const std::string& name)
{
    std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    // The first folder that has the name as executable wins. Empty parts of PATH, which a shell
    // takes as the current folder, are skipped, and an unset PATH finds nothing.
    for (std::string folder; std::getline(path, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return {};
}

ChildEnvironmentBlock PrivateChildEnvironment()
{
    // Made at the first call and removed when the process exits, so every block handed out shares
    // this one folder.
    static const TempDir scratch;
    ChildEnvironmentBlock block;
    block.entries = ChildEnvironment(scratch.Path(), {});
    // Pointers are taken once entries is complete, since growing it could move the strings. Moving
    // the block keeps them valid, but a copy's pointers would still lead into the original's
    // entries.
    for (std::string& entry : block.entries)
        block.pointers.push_back(entry.data());
    block.pointers.push_back(nullptr);
    return block;
}
