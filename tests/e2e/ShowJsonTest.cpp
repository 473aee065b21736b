// SPDX-License-Identifier: MIT
// `show --json` is written as it is made: the text is exactly what the JSON library's own dump
// of the same values gives (indented by two, bytes that are not UTF-8 replaced), for texts that
// need escaping, floats, nulls, empty and missing pages; a stored byte that is no text is the one
// difference, an escape of the character that stands for it.
#include "support/EpsBuilder.h"
#include "support/PlanBuilder.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

class ShowJson : public ::testing::Test {
protected:
    TempDir dir;
    std::string plan = dir.File("plan.dai");

    std::string Ok(const std::vector<std::string>& args)
    {
        const ProgramOutcome outcome = RunProgram(FOLIOTAG_CLI, args, dir.Path());
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return outcome.out;
    }

    std::string Eps(const std::string& name, const EpsRecipe& recipe)
    {
        const std::string path = dir.File(name);
        WriteFile(path, BuildEps(recipe).bytes);
        return path;
    }
};

TEST_F(ShowJson, TheTextIsTheLibrarysDumpOfTheSameValues)
{
    // A comment of bytes that are not CP932, as a plan from elsewhere may hold them.
    PlanRecipe recipe = NewPlanRecipe(8);
    recipe.pages[5].second = "ab\xFF\xFE\x81";
    WriteFile(plan, BuildPlan(recipe));
    EpsRecipe quoted;
    quoted.creator = "Studio \"Q\" \\ back\tslash";
    EpsRecipe cp932;
    cp932.creator = "\x83\x65\x83\x58\x83\x67"; // テスト in CP932, shown decoded
    EpsRecipe rgb;
    rgb.mode = 3;
    rgb.dpi = 350;
    Ok({"assign", plan, "--page", "1", Eps("a-quoted.eps", quoted), Eps("b-cp932.eps", cp932), Eps("c-rgb.eps", rgb),
        Eps("d-gone.eps", EpsRecipe{})});
    std::remove(dir.File("d-gone.eps").c_str());
    Ok({"comment", plan, "--page", "5", "表紙 \"A\" \\ \x01 end\n"});
    Ok({"numbering", plan, "--start=-1"});

    const std::string text = Ok({"show", plan, "--json"});
    const Json parsed = Json::parse(text);
    EXPECT_EQ(text, parsed.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    // The values are there to compare: a page of each kind, the replaced bytes among them.
    ASSERT_EQ(parsed.at("pages").size(), 8u);
    EXPECT_EQ(parsed.at("pages")[0].at("creator"), "Studio \"Q\" \\ back\tslash");
    EXPECT_NE(parsed.at("pages")[5].at("comment").get<std::string>().find("ab\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(parsed.at("pages")[1].at("creator"), "テスト");
    EXPECT_TRUE(parsed.at("pages")[0].at("number").is_null());
    EXPECT_EQ(parsed.at("pages")[4].at("number"), 3);
    EXPECT_TRUE(parsed.at("pages")[3].contains("readError"));
    EXPECT_EQ(parsed.at("pages")[4].at("comment"), "表紙 \"A\" \\ \x01 end\n");
    EXPECT_TRUE(parsed.at("pages")[2].at("widthInches").is_number_float());
}

TEST_F(ShowJson, APlanOfEmptyPagesToo)
{
    Ok({"new", plan, "--pages", "4"});
    const std::string text = Ok({"show", plan, "--json"});
    EXPECT_EQ(text, Json::parse(text).dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

TEST_F(ShowJson, AStoredByteThatIsNoTextIsTheOneDifferenceFromTheDump)
{
    PlanRecipe recipe = NewPlanRecipe(4);
    recipe.pages[1].first = "/gone/a\x80z\xFF.eps";
    recipe.pages[2].second = "a\x80z"; // a comment is shown as the plan reads it, with a mark
    WriteFile(plan, BuildPlan(recipe));
    const std::string text = Ok({"show", plan, "--json"});
    std::string dumped = Json::parse(text).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    for (const auto& [character, escape] : {std::pair{"\uEF80", "\\uef80"}, std::pair{"\uEFFF", "\\uefff"}})
        for (auto at = dumped.find(character); at != std::string::npos; at = dumped.find(character))
            dumped.replace(at, 3, escape);
    EXPECT_EQ(text, dumped);
    EXPECT_NE(text.find(R"("storedSourcePath": "/gone/a\uef80z\uefff.eps")"), std::string::npos) << text;
    EXPECT_NE(text.find("\"comment\": \"a\uFFFDz\""), std::string::npos);
}

} // namespace
