// SPDX-License-Identifier: MIT
// A job kept in a FAT folder (a NAS share or a USB stick), whose file system stores no Unix bits
// and has no unnamed files: the plan is made and saved there, its pages numbered into it, its
// proof and its settings written there, and everything reads back.
#include "support/EpsBuilder.h"
#include "support/LoopMount.h"
#include "support/ProgramTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class FatFolder : public ProgramTest {};

TEST_F(FatFolder, APlanItsOutputsItsProofAndItsSettingsAreWrittenThere)
{
    LoopMount disk(dir.File(""), 64ll << 20, LoopFileSystem::Vfat);
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    const std::string job = fs::path(disk.Path() + "/job").lexically_normal().string();
    fs::create_directories(job + "/out");
    const std::string plan = job + "/booklet.dai";
    EpsRecipe recipe;
    recipe.width = 200;
    recipe.height = 150;
    const std::string page = job + "/p1.eps";
    WriteFile(page, BuildEps(recipe).bytes);

    Ok({"new", plan, "--pages", "4"});
    const ProgramOutcome assigned = Foliotag({"assign", plan, "--page", "1", page});
    ASSERT_EQ(assigned.status, 0) << assigned.err;
    const ProgramOutcome run = Foliotag({"run", plan, "--folder", job + "/out", "--prefix", "P", "--save"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "foliotag: 1 page numbered, 0 copied unchanged, 0 failed\n");
    EXPECT_NE(ReadFile(job + "/out/P001.eps"), BuildEps(recipe).bytes);
    const ProgramOutcome verified = Foliotag({"verify", plan});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    // The plan saved by the run holds its folder and its page.
    const std::string shown = Ok({"show", plan, "--json"});
    EXPECT_NE(shown.find("\"outputFolder\": \"" + job + "/out\""), std::string::npos) << shown;
    EXPECT_NE(shown.find(page), std::string::npos);

    const ProgramOutcome proof = Foliotag({"proof", plan, "-o", job + "/proof.pdf"});
    EXPECT_EQ(proof.status, 0) << proof.err;
    EXPECT_EQ(ReadFile(job + "/proof.pdf").substr(0, 5), "%PDF-");
    const ProgramOutcome exported = Foliotag({"settings", "export", plan, job + "/house.non"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(ReadFile(job + "/house.non").find("[position]\r\nMODE=0"), std::string::npos);

    // Nothing private is left beside them.
    for (const auto& entry : fs::recursive_directory_iterator(job))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

} // namespace
