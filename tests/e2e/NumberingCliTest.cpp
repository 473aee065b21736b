// SPDX-License-Identifier: MIT
// The numbering options from the command line: the 40-page magazine, the show and the run.
#include "support/EpsBuilder.h"
#include "support/PlanBuilder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace {

using nlohmann::json;

// Runs foliotag as a user would and checks it from outside: exit status, printed text, the JSON of
// show, the plan's bytes and the files a run writes. A test that needs a plan makes it with new
// first, because the later commands work on that file and what one numbering call sets stays in it
// for the next. Where a command must change nothing, the plan's bytes are read before it and
// compared afterwards.
class NumberingCli : public ProgramTest {
protected:
    std::string plan = dir.File("magazine.dai");
};

TEST_F(NumberingCli, AMagazineIsNumberedFromItsFifthPageWithCoversAndAdvertisementsLeftOut)
{
    Ok({"new", plan, "--pages", "40"});
    // Read before the first numbering call, so the recipe can be proved against an untouched plan
    // before the options are added to it.
    const std::string before = ReadFile(plan);
    // The offset is the start less the start page, 1 - 5 = -4, and a page's number is its position
    // plus that. The six unnumbered pages are the covers 1, 2, 39 and 40 and the two listed, 12
    // and 30.
    EXPECT_EQ(Ok({"numbering", plan, "--start", "1", "--start-page", "5", "--covers", "--unnumbered", "12,30",
                  "--align", "centre"}),
              plan + ": page 5 is numbered 1, offset -4, 6 pages unnumbered, aligned centre, output named by "
                     "position\n");
    // What the plan holds: the original bytes, then the block.
    PlanRecipe recipe = NewPlanRecipe(40);
    EXPECT_EQ(before, BuildPlan(recipe));
    // The block counts pages from 0, so 12 and 30 are held as 11 and 29, and the covers as 0, 1,
    // 38 and 39. An align of 1 is centre.
    recipe.options =
        OptionsBlock{.offset = -4, .align = 1, .flags = 0, .unnumbered = {0, 1, 11, 29, 38, 39}, .later = {}};
    EXPECT_EQ(ReadFile(plan), BuildPlan(recipe));

    const json shown = json::parse(Ok({"show", plan, "--json"}));
    // The whole object is compared, so a key added to the JSON, dropped from it or renamed fails
    // here, even one this command did not set.
    EXPECT_EQ(shown.at("numbering"), json({{"Offset", -4},
                                           {"Align", "centre"},
                                           {"NamesByNumber", false},
                                           {"Formats", "grey"},
                                           {"Binding", "right"},
                                           {"Hidden", false},
                                           {"HiddenSize", 5.0},
                                           {"HiddenGutter", 3.0},
                                           {"HiddenY", 50.0},
                                           {"Knockout", "never"},
                                           {"Trim", nullptr},
                                           {"Bleed", 0.0},
                                           {"SafeMargin", 5.0},
                                           {"BindingStyle", "perfect"},
                                           {"MinDpi", 0},
                                           {"MinBitmapDpi", 0}}));
    const json& pages = shown.at("pages");
    for (int page = 1; page <= 40; ++page) {
        // Pages 3 and 4 would come to -1 and 0, and a number below 1 is shown as null. Page 5 is
        // the first to carry one, 5 - 4 = 1, and page 38 the last, 34.
        const bool none = page <= 4 || page == 12 || page == 30 || page >= 39;
        const json& p = pages[static_cast<std::size_t>(page - 1)];
        EXPECT_EQ(p.at("number"), none ? json(nullptr) : json(page - 4)) << page;
        // Being marked unnumbered is not the same as having no number: pages 3 and 4 have a null
        // number but are not in the plan's list, so they are expected to be false here.
        EXPECT_EQ(p.at("unnumbered"), page <= 2 || page == 12 || page == 30 || page >= 39) << page;
        EXPECT_EQ(p.at("cells").size(), 11u);
    }
    // The text list ends with the number, or "なし".
    const std::string text = Ok({"show", plan});
    EXPECT_NE(text.find("ノンブル\n"), std::string::npos);
    EXPECT_NE(text.find("表1"), std::string::npos);

    // Numbered again, one page at a time; the whole change in one line.
    EXPECT_EQ(Ok({"numbering", plan, "--numbered", "1-2,39-40", "--quiet"}), "");
    // The mark is checked and not the number, because with an offset of -4 page 1 would come to -3
    // and show null either way.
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
        // Every page gets the same artwork, so an output that differs from its source does so
        // because of the run and not because of the page.
        WriteFile(files.back(), BuildEps(epsRecipe).bytes);
    }
    std::vector<std::string> assign{"assign", plan, "--page", "1"};
    assign.insert(assign.end(), files.begin(), files.end());
    Ok(assign);
    // The offset is 121 - 3 = 118, which makes page 3 number 121 and page 6 number 124. The covers
    // of an eight-page plan are 1, 2, 7 and 8.
    Ok({"numbering", plan, "--start", "121", "--start-page", "3", "--covers", "--names", "number", "--quiet"});
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);
    const ProgramOutcome run = Foliotag({"run", plan, "--folder", out});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "foliotag: 4 pages numbered, 4 copied unchanged, 0 failed\n");
    // Pages 1, 2, 7 and 8 carry no number and are named by position after an underscore; pages 3
    // to 6 are 121 to 124.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. Sorted by bytes, digits come before the underscore,
    // so the numbered names lead the expected list.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"P121.eps", "P122.eps", "P123.eps", "P124.eps", "P_001.eps",
                                                 "P_002.eps", "P_007.eps", "P_008.eps"}));
    // A page without a number must be a byte-for-byte copy. The sources count from 0, so P121,
    // which is page 3, is held against files[2] and must differ from it.
    EXPECT_EQ(ReadFile(out + "/P_001.eps"), ReadFile(files[0]));
    EXPECT_NE(ReadFile(out + "/P121.eps"), ReadFile(files[2]));

    // The README's magazine layout: the body from 1 on page 5, so pages 3 and 4 (below 1) and the
    // covers carry none; no name can clash with a stamped one.
    std::filesystem::remove_all(out);
    // The folder starts empty again so that the listing shows the second run alone; P121.eps and
    // the others would still be there otherwise.
    std::filesystem::create_directory(out);
    // The option --names is not given again: the choice of names by number stays in the plan from
    // the earlier call. The offset becomes 1 - 5 = -4, so only pages 5 and 6 are numbered, as 1
    // and 2.
    Ok({"numbering", plan, "--start", "1", "--start-page", "5", "--covers", "--quiet"});
    const ProgramOutcome magazine = Foliotag({"run", plan, "--folder", out});
    EXPECT_EQ(magazine.status, 0) << magazine.err;
    written.clear();
    for (const auto& entry : std::filesystem::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    // P001.eps is page 5 by its number and P_001.eps is page 1 by its position; without the
    // underscore both would want the same name.
    EXPECT_EQ(written, (std::vector<std::string>{"P001.eps", "P002.eps", "P_001.eps", "P_002.eps", "P_003.eps",
                                                 "P_004.eps", "P_007.eps", "P_008.eps"}));
    EXPECT_EQ(ReadFile(out + "/P_001.eps"), ReadFile(files[0]));
    EXPECT_EQ(ReadFile(out + "/P_003.eps"), ReadFile(files[2]));
    EXPECT_NE(ReadFile(out + "/P001.eps"), ReadFile(files[4]));
}

TEST_F(NumberingCli, SettingsLoadNamesEachKeyItCouldNotReadAndWhatItUsed)
{
    Ok({"new", plan, "--pages", "8"});
    // The load must fall back on these values, so they differ from a new plan's offset 0 and left;
    // otherwise a reset to the defaults would look the same. Without --start-page the start
    // applies to page 1, giving 3 - 1 = 2.
    Ok({"numbering", plan, "--start", "3", "--align", "right", "--quiet"});
    const std::string bad = dir.File("bad.non");
    // Align stands first in the file but the expected messages name Offset first, so their order
    // is not the file's.
    WriteFile(bad, "[numbering]\r\nAlign=middle\r\nOffset=x\r\n");
    const ProgramOutcome load = Foliotag({"settings", "load", plan, bad});
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(load.err, bad + ": [numbering] Offset: could not read \"x\"; used 2\n" + bad +
                            ": [numbering] Align: could not read \"middle\"; used right\n");
    // With no option given, numbering prints what the plan holds, which proves the values named in
    // the messages are the ones in force.
    EXPECT_EQ(Ok({"numbering", plan}),
              plan + ": page 1 is numbered 3, offset 2, 0 pages unnumbered, aligned right, output named by position\n");

    // A file from before the options leaves them as they were, and says so.
    const std::string old = dir.File("old.non");
    WriteFile(old, "[position]\r\nMODE=1\r\n");
    const ProgramOutcome oldLoad = Foliotag({"settings", "load", plan, old});
    EXPECT_EQ(oldLoad.status, 0) << oldLoad.err;
    EXPECT_EQ(oldLoad.err, old + ": no [numbering] section: the start, the alignment and the output names were left "
                                 "as they were\n");
    EXPECT_NE(Ok({"numbering", plan}).find("offset 2"), std::string::npos);
}

TEST_F(NumberingCli, AssignRefusesAFileWhoseNameThePlanCannotTellFromAnother)
{
    Ok({"new", plan, "--pages", "4"});
    const std::string before = ReadFile(plan);
    // The names differ in one character, a wave dash against a fullwidth tilde, which look nearly
    // alike but are separate code points.
    const std::string wave = dir.File("x〜1.eps"), tilde = dir.File("x～1.eps");
    WriteFile(wave, BuildEps(EpsRecipe{}).bytes);
    WriteFile(tilde, BuildEps(EpsRecipe{}).bytes);
    // Only one of the two files is given. The other merely lies in the same folder, and that is
    // enough for a refusal that names both.
    const ProgramOutcome assign = Foliotag({"assign", plan, "--page", "2", wave});
    EXPECT_EQ(assign.status, 2);
    EXPECT_NE(assign.err.find(wave + " and " + tilde), std::string::npos) << assign.err;
    EXPECT_NE(assign.err.find("rename all but one"), std::string::npos) << assign.err;
    EXPECT_EQ(ReadFile(plan), before);
}

TEST_F(NumberingCli, TheHelpSaysWhatOutsideDoesWithModeZeroAndHowPagesWithoutANumberAreNamed)
{
    const std::string help = Ok({"numbering", "--help"});
    EXPECT_NE(help.find("with MODE 0 (全て中央, every page at the centre position) outside centres the digits there"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("a page that carries no number is named <prefix>_NNN.eps by its position"), std::string::npos)
        << help;
    // This phrase must be absent: find gives npos when the text is not there, hence EQ where the
    // two checks above use NE.
    EXPECT_EQ(help.find("left on the others"), std::string::npos) << help;
}

TEST_F(NumberingCli, BadPagesAndValuesAreRefusedAndThePlanIsLeftAsItWas)
{
    Ok({"new", plan, "--pages", "4"});
    const std::string before = ReadFile(plan);
    // The plan has four pages, so 0, 5 and 9 are out of range; the other cases are a backward
    // range, a word in a page list, a start page without a start, and values the options do not
    // know. Each list needs at least four items, since the messages below read args[2] and
    // args[3].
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
        const ProgramOutcome outcome = Foliotag(args);
        EXPECT_EQ(outcome.status, 2) << args[2] << " " << args[3] << ": " << outcome.err;
        // Compared after each refusal and not once at the end, so that the failure names the
        // command that wrote.
        EXPECT_EQ(ReadFile(plan), before) << args[3];
    }
}

TEST_F(NumberingCli, AllFormatsIsChosenShownAndSetBackToTodaysBytes)
{
    Ok({"new", plan, "--pages", "4"});
    const std::string before = ReadFile(plan);
    const ProgramOutcome help = Foliotag({"numbering", "--help"});
    EXPECT_NE(help.out.find("TEXT:{grey,all}"), std::string::npos) << help.out;

    EXPECT_EQ(Ok({"numbering", plan, "--formats", "all"}),
              plan + ": page 1 is numbered 1, offset 0, 0 pages unnumbered, aligned left, output named by "
                     "position, all formats numbered\n");
    PlanRecipe recipe = NewPlanRecipe(4);
    // Numbering all formats is held as a single byte of value 1 in the later part, in a block of
    // version 2.
    recipe.options = OptionsBlock{
        .version = 2, .offset = 0, .align = 0, .flags = 0, .unnumbered = {}, .later = std::string("\x01", 1)};
    EXPECT_EQ(ReadFile(plan), BuildPlan(recipe));
    EXPECT_EQ(json::parse(Ok({"show", plan, "--json"})).at("numbering").at("Formats"), "all");
    const std::string text = Ok({"show", plan});
    // The newlines on both sides require the words to be a line of their own.
    EXPECT_NE(text.find("\nformats: all\n"), std::string::npos) << text;

    Ok({"numbering", plan, "--formats", "grey"});
    // Setting the one changed option back must give the exact bytes that new wrote, so no block of
    // default values may stay behind.
    EXPECT_EQ(ReadFile(plan), before);
    EXPECT_EQ(json::parse(Ok({"show", plan, "--json"})).at("numbering").at("Formats"), "grey");
    // For grey the text list has no formats line, although the JSON still names the format.
    EXPECT_EQ(Ok({"show", plan}).find("formats:"), std::string::npos);
}

} // namespace
