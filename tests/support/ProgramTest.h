// SPDX-License-Identifier: MIT
#pragma once

#include "support/EpsBuilder.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef FOLIOTAG_CLI
#error "ProgramTest.h is for the end-to-end tests, whose target defines FOLIOTAG_CLI"
#endif

// The fixture of every end-to-end test: a private folder for the test's files, the built foliotag
// run with its output captured there, and the EPS pages a test makes in it.
class ProgramTest : public ::testing::Test {
protected:
    TempDir dir;

    // foliotag with args, optionally in workingDir and with environment's entries ("NAME=value")
    // in place of this process's (RunProgram); its configuration folders are private ones in dir.
    ProgramOutcome Foliotag(const std::vector<std::string>& args, const std::string& workingDir = {},
                            const std::vector<std::string>& environment = {}) const
    {
        return RunProgram(FOLIOTAG_CLI, args, dir.Path(), workingDir, environment);
    }

    // A command that must succeed without a word on stderr; what it wrote on stdout.
    std::string Ok(const std::vector<std::string>& args, const std::string& workingDir = {}) const
    {
        const ProgramOutcome outcome = Foliotag(args, workingDir);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        return outcome.out;
    }

    // The recipe's page written to name in dir; its path.
    std::string Eps(const std::string& name, const EpsRecipe& recipe = {}) const
    {
        const std::string path = dir.File(name);
        WriteFile(path, BuildEps(recipe).bytes);
        return path;
    }
};
