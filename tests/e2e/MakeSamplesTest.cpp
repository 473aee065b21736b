// SPDX-License-Identifier: MIT
// The sample generator's command line: options are never taken for a folder.
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Drives the sample generator as a child process, with a fresh temporary folder as its working
// directory. A table of argument lists covers the help and the refusals, where the exit status,
// both output streams and the folder itself are checked. A second test covers the one way to name
// a folder that starts with a dash.
TEST(MakeSamples, HelpIsPrintedAndUnknownOptionsAreRefusedWithoutWritingAFolder)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out; // what standard output holds
        const char* err; // what standard error holds
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: make-samples DIR", ""},
        {{"-h"}, 0, "usage: make-samples DIR", ""},
        {{"--verbose"}, 2, "", "unknown option --verbose"},
        {{"-x"}, 2, "", "unknown option -x"},
        {{}, 2, "", "usage: make-samples DIR"},
        {{"a", "b"}, 2, "", "usage: make-samples DIR"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ProgramOutcome outcome = RunProgram(FOLIOTAG_MAKE_SAMPLES, c.args, dir.Path(), dir.Path());
        // front() on an empty vector is undefined, so the row without arguments needs its own
        // label.
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(outcome.status, c.status) << what;
        // An empty expected text is found at position 0, so such a column accepts whatever the
        // stream holds.
        EXPECT_NE(outcome.out.find(c.out), std::string::npos) << what << ": " << outcome.out;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << what << ": " << outcome.err;
        for (const std::string& arg : c.args)
            EXPECT_FALSE(std::filesystem::exists(dir.File(arg))) << arg << " was made";
    }
}

TEST(MakeSamples, AFolderStartingWithADashIsNamedAfterTheEndOfOptions)
{
    TempDir dir;
    const ProgramOutcome outcome = RunProgram(FOLIOTAG_MAKE_SAMPLES, {"--", "-samples"}, dir.Path(), dir.Path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("-samples")));
    EXPECT_FALSE(std::filesystem::is_empty(dir.File("-samples")));
    // The end-of-options mark is consumed, not taken for a first folder.
    EXPECT_FALSE(std::filesystem::exists(dir.File("--")));
}

} // namespace
