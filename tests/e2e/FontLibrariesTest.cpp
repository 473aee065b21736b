// SPDX-License-Identifier: MIT
// FreeType and fontconfig are loaded when a number is drawn, not before: a listing works where
// they cannot be loaded, and a run there writes nothing and says which package to install.
#include "support/ProgramTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class FontLibrariesTest : public ProgramTest {};

TEST_F(FontLibrariesTest, AListingNeedsThemNotAndARunWithoutThemSaysWhatToInstall)
{
    const std::string plan = dir.File("plan.dai");
    const std::string out = dir.File("out");
    fs::create_directory(out);
    Ok({"new", plan, "--pages", "4", "-q"});
    Ok({"assign", plan, "--page", "1", Eps("page.eps"), "-q"});
    // Libraries of those names that do not load, found first.
    const std::string broken = dir.File("broken");
    fs::create_directory(broken);
    for (const char* name : {"libfreetype.so.6", "libfontconfig.so.1"})
        WriteFile(broken + "/" + name, "not a library");
    const std::vector<std::string> environment{"LD_LIBRARY_PATH=" + broken};

    const ProgramOutcome show = Foliotag({"show", plan, "--json"}, {}, environment);
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.err, "");
    EXPECT_NE(show.out.find("page.eps"), std::string::npos);

    const ProgramOutcome run = Foliotag({"run", plan, "--folder", out}, {}, environment);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("libfreetype.so.6, which could not be loaded"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("install the libfreetype6 package"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(out));

    // Where they load, the same run numbers the page.
    const ProgramOutcome numbered = Foliotag({"run", plan, "--folder", out, "-q"});
    EXPECT_EQ(numbered.status, 0) << numbered.err;
    EXPECT_TRUE(fs::exists(out + "/" + "P001.eps"));
}

} // namespace
