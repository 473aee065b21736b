// SPDX-License-Identifier: MIT
// The binding, hidden-number and knockout options from the command line: the summary, show --json
// with each page's hidden number, names by number for pages without a visible one, and values
// that are refused.
#include "support/EpsBuilder.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace {

using nlohmann::json;

// Runs the command-line program as a separate process and judges it by its exit status, its
// printed text and the files it leaves behind. The tests share no state with each other, but
// within one test the plan file on disk carries the settings from one command to the next, so the
// order of the calls matters: create the plan, assign pages, set the numbering, then show, run or
// verify. Successful settings are read back through JSON or through the names of the output files.
// Refused ones are checked by comparing the plan's bytes before and after.
class HiddenNumberCli : public ::testing::Test {
protected:
    TempDir dir;
    // Must stay declared after dir: members are initialised in declaration order, and this one
    // calls dir.File.
    std::string plan = dir.File("book.dai");

    // Leaves the status unchecked, so that a test can also expect a failure or read the error
    // stream.
    ProgramOutcome Run(const std::vector<std::string>& args) { return RunProgram(FOLIOTAG_CLI, args, dir.Path()); }

    // Uses EXPECT rather than ASSERT because a fatal assertion cannot return from a function with
    // a result. After a failure the test therefore goes on with whatever was printed.
    std::string Ok(const std::vector<std::string>& args)
    {
        const ProgramOutcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return outcome.out;
    }

    // A plan of eight pages, each with a grey file.
    void EightPages()
    {
        Ok({"new", plan, "--pages", "8"});
        EpsRecipe recipe;
        recipe.width = 200;
        recipe.height = 300;
        // All eight paths go into one assign command starting at page 1, so file i lands on page
        // i.
        std::vector<std::string> assign{"assign", plan, "--page", "1"};
        for (int i = 1; i <= 8; ++i) {
            assign.push_back(dir.File("page" + std::to_string(i) + ".eps"));
            WriteFile(assign.back(), BuildEps(recipe).bytes);
        }
        Ok(assign);
    }
};

TEST_F(HiddenNumberCli, ShowReportsEachPagesHiddenNumberByTheRule)
{
    EightPages();
    // The offset is 1 - 4 = -3. The five unnumbered pages are the covers 1, 2, 7 and 8 plus page
    // 5; page 3, which merely lies before the start, is not counted.
    EXPECT_EQ(Ok({"numbering",
                  plan,
                  "--start",
                  "1",
                  "--start-page",
                  "4",
                  "--covers",
                  "--unnumbered",
                  "5",
                  "--hidden",
                  "on",
                  "--binding",
                  "left",
                  "--hidden-size",
                  "6.5",
                  "--hidden-gutter",
                  "4",
                  "--hidden-y",
                  "40",
                  "--knockout",
                  "auto"}),
              plan + ": page 4 is numbered 1, offset -3, 5 pages unnumbered, aligned left, output named by "
                     "position, bound on the left, hidden numbers on (6.5 pt, 4 mm from the spine, centred at 40%), "
                     "knockout auto\n");
    const json shown = json::parse(Ok({"show", plan, "--json"}));
    const json& numbering = shown.at("numbering");
    EXPECT_EQ(numbering.at("Binding"), "left");
    EXPECT_EQ(numbering.at("Hidden"), true);
    EXPECT_EQ(numbering.at("HiddenSize"), 6.5);
    EXPECT_EQ(numbering.at("HiddenGutter"), 4.0);
    EXPECT_EQ(numbering.at("HiddenY"), 40.0);
    EXPECT_EQ(numbering.at("Knockout"), "auto");
    // Covers left unnumbered: none; page 3, below the start, its position; page 5, unnumbered, its
    // number all the same.
    const json expected[] = {nullptr, nullptr, 3, 1, 2, 3, nullptr, nullptr};
    // Only pages 4 and 6 show a number: 4 - 3 = 1 and 6 - 3 = 3.
    const json visible[] = {nullptr, nullptr, nullptr, 1, nullptr, 3, nullptr, nullptr};
    for (std::size_t i = 0; i < 8; ++i) {
        // A page without a number must still have the key, with a null value, because at() throws
        // on a missing key.
        EXPECT_EQ(shown.at("pages")[i].at("hiddenNumber"), expected[i]) << "page " << i + 1;
        EXPECT_EQ(shown.at("pages")[i].at("number"), visible[i]) << "page " << i + 1;
    }
    // Off again: no page carries one.
    Ok({"numbering", plan, "--hidden", "off", "--quiet"});
    const json off = json::parse(Ok({"show", plan, "--json"}));
    for (const json& page : off.at("pages"))
        EXPECT_EQ(page.at("hiddenNumber"), nullptr);
}

// A page without a visible number is named by its position, whatever hidden number it carries:
// the pages before the start page carry their positions as hidden numbers, which later pages
// show as visible ones. The README's magazine layout, with hidden numbers on.
TEST_F(HiddenNumberCli, NamesByNumberNeverClashWithHiddenNumbers)
{
    Ok({"new", plan, "--pages", "12"});
    EpsRecipe recipe;
    recipe.width = 200;
    recipe.height = 300;
    std::vector<std::string> assign{"assign", plan, "--page", "1"};
    for (int i = 1; i <= 12; ++i) {
        assign.push_back(dir.File("page" + std::to_string(100 + i) + ".eps"));
        WriteFile(assign.back(), BuildEps(recipe).bytes);
    }
    Ok(assign);
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);
    for (const char* hidden : {"off", "on"}) {
        SCOPED_TRACE(hidden);
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        Ok({"numbering", plan, "--start", "1", "--start-page", "5", "--covers", "--names", "number", "--hidden", hidden,
            "--quiet"});
        const ProgramOutcome run = Run({"run", plan, "--folder", out});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"P001.eps", "P002.eps", "P003.eps", "P004.eps", "P005.eps",
                                                   "P006.eps", "P_001.eps", "P_002.eps", "P_003.eps", "P_004.eps",
                                                   "P_011.eps", "P_012.eps"}));
        EXPECT_EQ(Run({"verify", plan, "--folder", out}).status, 0);
    }
}

TEST_F(HiddenNumberCli, BadValuesAreRefusedAndThePlanIsLeftAsItWas)
{
    Ok({"new", plan, "--pages", "4"});
    // One snapshot serves every case, since each refused command must leave the file byte for byte
    // the same.
    const std::string before = ReadFile(plan);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--binding", "top"},
             {"--hidden", "yes"},
             {"--hidden-size", "0"},
             {"--hidden-size", "100"},
             {"--hidden-size", "five"},
             {"--hidden-gutter", "-1"},
             {"--hidden-y", "101"},
             {"--knockout", "sometimes"},
         }) {
        std::vector<std::string> command{"numbering", plan};
        command.insert(command.end(), args.begin(), args.end());
        const ProgramOutcome outcome = Run(command);
        EXPECT_EQ(outcome.status, 2) << args[0] << " " << args[1] << ": " << outcome.err;
        // The message has to name the offending option, not just fail.
        EXPECT_NE(outcome.err.find(args[0]), std::string::npos) << outcome.err;
        EXPECT_EQ(ReadFile(plan), before) << args[0];
    }
    // The choices are listed in --help, for the completion.
    const std::string help = Ok({"numbering", "--help"});
    EXPECT_NE(help.find("{right,left}"), std::string::npos) << help;
    EXPECT_NE(help.find("{never,auto,always}"), std::string::npos) << help;
    EXPECT_NE(help.find("隠しノンブル"), std::string::npos);
}

} // namespace
