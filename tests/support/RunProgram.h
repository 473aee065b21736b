// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

struct ProgramOutcome {
    int status = -1; // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs program with args, stdin from /dev/null, stdout and stderr captured through files in
// scratchDir, optionally in workingDir. Records a test failure if it cannot start or does not
// exit normally (a signal or a crash). The program gets this process's environment with the
// entries of environment ("NAME=value") in place of those of the same name; its configuration
// folders (XDG_CONFIG_HOME, XDG_CONFIG_DIRS) are private ones in scratchDir unless given, so
// that no user's or system's configuration reaches a test.
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& scratchDir, const std::string& workingDir = {},
                          const std::vector<std::string>& environment = {});

// The path of the executable name in the folders of PATH, or empty when there is none.
std::string ProgramOnPath(const std::string& name);

// The environment RunProgram gives a program, its configuration folders in a private folder of
// this process's, for a test that starts the program another way; with the pointer array
// that posix_spawn takes, valid while the object lives.
struct ChildEnvironmentBlock {
    std::vector<std::string> entries;
    std::vector<char*> pointers;
    char** Get() { return pointers.data(); }
};
ChildEnvironmentBlock PrivateChildEnvironment();
