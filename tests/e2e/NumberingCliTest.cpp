// SPDX-License-Identifier: MIT
// The numbering options from the command line: the 40-page magazine, the show and the run.
#include "support/EpsBuilder.h"
#include "support/PlanBuilder.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using nlohmann::json;

class NumberingCli : public ::testing::Test {
protected:
    TempDir dir;
    std::string plan = dir.File("magazine.dai");

    ProgramOutcome Run(const std::vector<std::string>& args) { return RunProgram(FOLIOTAG_CLI, args, dir.Path()); }

    std::string Ok(const std::vector<std::string>& args)
    {
        const ProgramOutcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        return outcome.out;
    }
};

TEST_F(NumberingCli, AMagazineIsNumberedFromItsFifthPageWithCoversAndAdvertisementsLeftOut)
{
    Ok({"new", plan, "--pages", "40"});
    const std::string before = ReadFile(plan);
    EXPECT_EQ(Ok({"numbering", plan, "--start", "1", "--start-page", "5", "--covers", "--unnumbered", "12,30",
                  "--align", "centre"}),
              plan + ": page 5 is numbered 1, offset -4, 6 pages unnumbered, aligned centre, output named by "
                     "position\n");
    // What the plan holds: the original bytes, then the block.
    PlanRecipe recipe = NewPlanRecipe(40);
    EXPECT_EQ(before, BuildPlan(recipe));
    recipe.options =
        OptionsBlock{.offset = -4, .align = 1, .flags = 0, .unnumbered = {0, 1, 11, 29, 38, 39}, .later = {}};
    EXPECT_EQ(ReadFile(plan), BuildPlan(recipe));

    const json shown = json::parse(Ok({"show", plan, "--json"}));
    EXPECT_EQ(shown.at("numbering"),
              json({{"Offset", -4}, {"Align", "centre"}, {"NamesByNumber", false}, {"Formats", "grey"}}));
    const json& pages = shown.at("pages");
    for (int page = 1; page <= 40; ++page) {
        const bool none = page <= 4 || page == 12 || page == 30 || page >= 39;
        const json& p = pages[static_cast<std::size_t>(page - 1)];
        EXPECT_EQ(p.at("number"), none ? json(nullptr) : json(page - 4)) << page;
        EXPECT_EQ(p.at("unnumbered"), page <= 2 || page == 12 || page == 30 || page >= 39) << page;
        EXPECT_EQ(p.at("cells").size(), 11u);
    }
    // The text list ends with the number, or "なし".
    const std::string text = Ok({"show", plan});
    EXPECT_NE(text.find("ノンブル\n"), std::string::npos);
    EXPECT_NE(text.find("表1"), std::string::npos);

    // Numbered again, one page at a time; the whole change in one line.
    EXPECT_EQ(Ok({"numbering", plan, "--numbered", "1-2,39-40", "--quiet"}), "");
    EXPECT_EQ(json::parse(Ok({"show", plan, "--json"})).at("pages")[0].at("unnumbered"), false);
}

TEST_F(NumberingCli, RunCopiesThePagesWithoutANumberAndNamesByNumberOnRequest)
{
    Ok({"new", plan, "--pages", "8"});
    EpsRecipe epsRecipe;
    epsRecipe.width = 200;
    epsRecipe.height = 300;
    std::vector<std::string> files;
    for (int i = 1; i <= 8; ++i) {
        files.push_back(dir.File("page" + std::to_string(i) + ".eps"));
        WriteFile(files.back(), BuildEps(epsRecipe).bytes);
    }
    std::vector<std::string> assign{"assign", plan, "--page", "1"};
    assign.insert(assign.end(), files.begin(), files.end());
    Ok(assign);
    Ok({"numbering", plan, "--start", "121", "--start-page", "3", "--covers", "--names", "number", "--quiet"});
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);
    const ProgramOutcome run = Run({"run", plan, "--folder", out});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "foliotag: 4 pages numbered, 4 copied unchanged, 0 failed\n");
    // Pages 1, 2, 7 and 8 carry no number and keep their position's name; pages 3 to 6 are 121 to 124.
    for (const char* name : {"P001.eps", "P002.eps", "P121.eps", "P124.eps", "P007.eps", "P008.eps"})
        EXPECT_TRUE(std::filesystem::exists(out + "/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(out + "/P003.eps"));
    EXPECT_EQ(ReadFile(out + "/P001.eps"), ReadFile(files[0]));
    EXPECT_NE(ReadFile(out + "/P121.eps"), ReadFile(files[2]));

    // Names that would clash are refused before anything is written.
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    Ok({"numbering", plan, "--start", "-1", "--quiet"}); // page 3 is 1, page 1 below 1 keeps P001
    const ProgramOutcome clash = Run({"run", plan, "--folder", out});
    EXPECT_NE(clash.status, 0);
    EXPECT_NE(clash.err.find("P001.eps"), std::string::npos) << clash.err;
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST_F(NumberingCli, BadPagesAndValuesAreRefusedAndThePlanIsLeftAsItWas)
{
    Ok({"new", plan, "--pages", "4"});
    const std::string before = ReadFile(plan);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"numbering", plan, "--unnumbered", "0-3"},
             {"numbering", plan, "--unnumbered", "5"},
             {"numbering", plan, "--unnumbered", "3-1"},
             {"numbering", plan, "--unnumbered", "1,x"},
             {"numbering", plan, "--align", "middle"},
             {"numbering", plan, "--start", "1", "--start-page", "9"},
             {"numbering", plan, "--start-page", "2"},
             {"numbering", plan, "--names", "title"},
             {"numbering", plan, "--formats", "colour"},
         }) {
        const ProgramOutcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 2) << args[2] << " " << args[3] << ": " << outcome.err;
        EXPECT_EQ(ReadFile(plan), before) << args[3];
    }
}

TEST_F(NumberingCli, AllFormatsIsChosenShownAndSetBackToTodaysBytes)
{
    Ok({"new", plan, "--pages", "4"});
    const std::string before = ReadFile(plan);
    const ProgramOutcome help = Run({"numbering", "--help"});
    EXPECT_NE(help.out.find("TEXT:{grey,all}"), std::string::npos) << help.out;

    EXPECT_EQ(Ok({"numbering", plan, "--formats", "all"}),
              plan + ": page 1 is numbered 1, offset 0, 0 pages unnumbered, aligned left, output named by "
                     "position, all formats numbered\n");
    PlanRecipe recipe = NewPlanRecipe(4);
    recipe.options = OptionsBlock{
        .version = 2, .offset = 0, .align = 0, .flags = 0, .unnumbered = {}, .later = std::string("\x01", 1)};
    EXPECT_EQ(ReadFile(plan), BuildPlan(recipe));
    EXPECT_EQ(json::parse(Ok({"show", plan, "--json"})).at("numbering").at("Formats"), "all");
    const std::string text = Ok({"show", plan});
    EXPECT_NE(text.find("\nformats: all\n"), std::string::npos) << text;

    Ok({"numbering", plan, "--formats", "grey"});
    EXPECT_EQ(ReadFile(plan), before);
    EXPECT_EQ(json::parse(Ok({"show", plan, "--json"})).at("numbering").at("Formats"), "grey");
    EXPECT_EQ(Ok({"show", plan}).find("formats:"), std::string::npos);
}

} // namespace
