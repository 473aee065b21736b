// SPDX-License-Identifier: MIT
// The foliotag command line, run as a program on generated plans and EPS pages.
#include "framework/Cp932.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

// The tests run the foliotag program on plans and EPS pages made in a temporary folder, and judge
// its exit status, its output and the files it leaves. A typical test builds a plan with new and
// assign, changes it with one command after another, and reads the result back through ShowJson,
// so that data passes from one step to the next through the plan file on disk. Expected page
// records come from Analysed, which runs the analysis inside the test process, and ExpectRecord
// compares them with the program's JSON. Refused commands go through ExpectOneLineNaming or
// similar checks, mostly with a look that the plan kept its bytes.
extern char** environ;

namespace {

using nlohmann::json;
using namespace std::string_literals;

using Outcome = ProgramOutcome;

// A final newline ends the last line and does not start an empty one, so "a\nb" and "a\nb\n" both
// give two lines and an empty text gives none. Blank lines inside the text are kept: "a\n\nb"
// gives three. Tests that count lines rely on both.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // end is set inside the condition, so the loop stops at the last newline with start just
    // behind it.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // What follows the last newline is a line too, if there is anything.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The message of a refused command: one line, in the program's name, naming the file.
void ExpectOneLineNaming(const Outcome& outcome, const std::string& named)
{
    // Status 2 is what these tests expect of refused input as well as of bad usage.
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // Lines does not ask for a closing newline, so this catches a second line of message but not a
    // missing newline at the end.
    EXPECT_EQ(Lines(outcome.err).size(), 1u) << outcome.err;
    EXPECT_TRUE(outcome.err.starts_with("foliotag: ")) << outcome.err;
    EXPECT_NE(outcome.err.find(named), std::string::npos) << outcome.err;
}

// The analysis the program must report, made in this process by the same core.
PageRecord Analysed(const std::string& path)
{
    // A plan of one page is set up by hand, with the record in place and its path set before
    // AnalysePage(0) is called on it. RefreshRows follows the analysis, as it works on the plan's
    // analysed state.
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.m_pageCount = 1;
    doc.m_pages[0] = std::make_unique<PageRecord>();
    doc.m_pages[0]->m_sourcePath = path;
    doc.AnalysePage(0);
    RefreshRows(doc);
    // The record is returned as a copy, because doc and the pages it owns are gone when the
    // function returns.
    return *doc.m_pages[0];
}

// JSON numbers are read as doubles. A float written in few digits, such as 0.1, reads back as a
// double that differs from the float widened to double, so the two are compared only after
// narrowing to float again.
float AsFloat(const json& value)
{
    return static_cast<float>(value.get<double>());
}

// Compares the fields that pages of show and records of inspect have in common, so it serves both.
// The page number, the icon and the cells are left to the callers, as a PageRecord on its own is
// not checked for them here.
void ExpectRecord(const json& page, const PageRecord& expected)
{
    EXPECT_EQ(page.at("sourcePath"), expected.m_sourcePath);
    EXPECT_EQ(page.at("comment"), expected.m_comment);
    EXPECT_EQ(page.at("creator"), expected.m_creator);
    EXPECT_EQ(page.at("creatorKind"), expected.m_creatorKind);
    EXPECT_EQ(page.at("widthPixels"), expected.m_widthPixels);
    EXPECT_EQ(page.at("heightPixels"), expected.m_heightPixels);
    EXPECT_EQ(page.at("bitsPerChannel"), expected.m_bitsPerChannel);
    EXPECT_EQ(page.at("imageMode"), expected.m_imageMode);
    EXPECT_EQ(page.at("encoding"), expected.m_encoding);
    EXPECT_EQ(page.at("dataKeyword"), expected.m_dataKeyword);
    EXPECT_EQ(page.at("colorKind"), expected.m_colorKind);
    EXPECT_EQ(page.at("dpi"), expected.m_dpi);
    EXPECT_EQ(AsFloat(page.at("widthInches")), expected.m_widthInches);
    EXPECT_EQ(AsFloat(page.at("heightInches")), expected.m_heightInches);
    EXPECT_EQ(page.at("newlineKind"), expected.m_newlineKind);
    EXPECT_EQ(page.at("padChannels"), expected.m_padChannels);
    EXPECT_EQ(page.at("blockSize"), expected.m_blockSize);
    // The record's value is made a bool first: the JSON library never holds true equal to the
    // number 1.
    EXPECT_EQ(page.at("processable"), expected.m_processable != 0);
}

// std::to_chars without a precision gives the fewest digits that read back as the same float. It
// writes no terminating zero, so the string is built from the start of the buffer and the returned
// end; 32 characters are more than any float needs.
std::string ShortestFloat(float value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// plan is just a path: no file is there until a test runs new, and tests of refused commands rely
// on that. The base class is built first, so dir is ready when this member is initialised.
class Cli : public ProgramTest {
protected:
    std::string plan = dir.File("plan.dai");

    // Starts the program anew on each call, so what it returns was read from the saved plan and
    // not from some earlier command's memory. Output that is not JSON makes parse throw, which
    // fails the test.
    json ShowJson() { return json::parse(Ok({"show", plan, "--json"})); }
};

// The page the tests expect to be listed as RGB, ASCII and rejected. Eps without a recipe gives
// its counterpart, a grey binary page that is ready.
EpsRecipe RgbAscii()
{
    EpsRecipe recipe;
    recipe.mode = 3;
    recipe.encoding = 2;
    return recipe;
}

// Walks the tree of commands breadth first, starting from the empty command, which stands for the
// program itself. The list is taken from the help texts, so a command added later is checked
// without a change here.
TEST_F(Cli, HelpIsOfferedForEveryCommand)
{
    // Every command the program lists under "Subcommands:" in its help, and theirs in turn.
    std::vector<std::vector<std::string>> commands = {{}};
    // commands grows inside the loop, so it is walked by index; an iterator or a range-based loop
    // would be invalid after a push_back that reallocates.
    for (std::size_t next = 0; next < commands.size(); ++next) {
        std::vector<std::string> args = commands[next];
        args.push_back("--help");
        const std::vector<std::string> lines = Lines(Foliotag(args).out);
        const auto listed = std::find(lines.begin(), lines.end(), "Subcommands:");
        // Without the heading the loop starts at the end and adds nothing, which is how a command
        // with no commands of its own ends the walk. Otherwise it reads from the line after the
        // heading to the first line not indented by two spaces.
        for (auto line = listed == lines.end() ? lines.end() : listed + 1;
             line != lines.end() && line->starts_with("  "); ++line) {
            std::vector<std::string> command = commands[next];
            // The name runs from column 2 to the next space: in "  run  text" the space is found
            // at 5, and 5 - 2 takes three characters. If no space follows, the count is huge and
            // substr takes the rest of the line.
            command.push_back(line->substr(2, line->find(' ', 2) - 2));
            commands.push_back(std::move(command));
        }
    }
    // What the list must hold, whatever else a later command adds to it.
    for (const std::vector<std::string>& named :
         {std::vector<std::string>{"run"}, {"proof"}, {"numbering"}, {"settings", "export"}, {"paths", "add"}})
        EXPECT_NE(std::find(commands.begin(), commands.end(), named), commands.end()) << named.back();
    // Each command is copied, as --help is appended to it. The usage text is put together before
    // that, so it holds the command words alone, as in "Usage: foliotag settings export".
    for (std::vector<std::string> command : commands) {
        std::string usage = "Usage: foliotag";
        for (const std::string& word : command)
            usage += " " + word;
        command.push_back("--help");
        const Outcome outcome = Foliotag(command);
        EXPECT_EQ(outcome.status, 0) << usage;
        EXPECT_NE(outcome.out.find(usage), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(Cli, NewWritesTheDefaultPlanAndKeepsAnExistingFile)
{
    Ok({"new", plan, "--pages", "4"});
    // The four-page default plan, byte for byte.
    const std::string expected = "\x03"
                                 "1.0"
                                 "\x02"
                                 "c:"
                                 "\x01"
                                 "P"
                                 "\x00\x00\xAE\x42"
                                 "\x00\x00\x70\x41"
                                 "\x00\x00\x48\x42"
                                 "\x00\x00\xAA\x42"
                                 "\x00\x00\x10\x41"
                                 "\x00\x00\x00\x00"
                                 "\x8C\x00\x00\x00"
                                 "\xED\xFF\xFF\xFF"
                                 "\x00\x00\x00\x00"
                                 "\x00\x00\x00\x00"
                                 "\x00\x00\x00\x00"
                                 "\x90\x01\x00\x00"
                                 "\x00\x00\x00\x80\x03\x02\x01\x31"
                                 "\x0D\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E"
                                 "\x04\x00\x00\x00"
                                 "\x00\x03\x95\x5C\x31"
                                 "\x00\x03\x95\x5C\x32"
                                 "\x00\x03\x95\x5C\x33"
                                 "\x00\x03\x95\x5C\x34"s;
    // The s suffix gives the literal its full length; as a plain C string it would end at its
    // first zero byte, and this count would show it. The literal is split into pieces because a
    // hex escape takes in every hex digit after it: "\x03" directly followed by 1.0 would be read
    // as a longer escape.
    ASSERT_EQ(expected.size(), 103u);
    EXPECT_EQ(ReadFile(plan), expected);

    // The plan exists by now, so new must refuse it. The command runs twice, once for the shape of
    // the message and once for its hint at --force, and neither run may touch the file.
    ExpectOneLineNaming(Foliotag({"new", plan, "--pages", "36"}), plan);
    EXPECT_NE(Foliotag({"new", plan, "--pages", "36"}).err.find("--force"), std::string::npos);
    EXPECT_EQ(ReadFile(plan), expected);

    Ok({"new", plan, "--pages", "36", "--force"});
    EXPECT_EQ(ShowJson().at("pages").size(), 36u);
}

// 3 and 1000 lie just outside the range, and 999 at the end shows that the upper limit itself is
// allowed. The lower limit, 4, is used by other tests.
TEST_F(Cli, NewRefusesPageCountsOutsideFourTo999)
{
    for (const char* pages : {"3", "1000", "-4", "abc", ""}) {
        const Outcome outcome = Foliotag({"new", plan, "--pages", pages});
        EXPECT_EQ(outcome.status, 2) << pages;
        EXPECT_NE(outcome.err.find("--pages"), std::string::npos) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(plan)) << pages;
    }
    // No --force is needed here, since none of the refused commands left a file.
    Ok({"new", plan, "--pages", "999"});
    EXPECT_EQ(ShowJson().at("pages").size(), 999u);
}

TEST_F(Cli, ShowPrintsTheListWithEachPagesAnalysis)
{
    Ok({"new", plan, "--pages", "5"});
    const std::string grey = Eps("grey.eps"), rgb = Eps("rgb.eps", RgbAscii());
    Ok({"assign", plan, "--page", "3", grey, rgb});

    const std::vector<std::string> lines = Lines(Ok({"show", plan}));
    ASSERT_EQ(lines.size(), 6u);
    for (const char* header : {"ページ番号", "コメント", "元ファイル名", "サイズ(Inch)", "色", "解像度(dpi)",
                               "ピクセル", "エンコード", "アプリケーション", "改行"})
        EXPECT_NE(lines[0].find(header), std::string::npos) << header;
    // Looks for the texts anywhere in the line, so it shows that they are printed but not in which
    // column. The exact cells are checked in the JSON test.
    auto expectCells = [](const std::string& line, std::initializer_list<std::string> cells) {
        for (const std::string& cell : cells)
            EXPECT_NE(line.find(cell), std::string::npos) << "'" << cell << "' missing in: " << line;
    };
    expectCells(lines[1], {"empty", "1", "表1"});
    // The size follows from the pixels and the resolution: 64 / 300 = 0.213, shown as 0.21, and 48
    // / 300 = 0.16.
    expectCells(lines[3], {"ready", "3", grey, "0.21 * 0.16", "グレイ", "300", "64 * 48", "バイナリ",
                           "Adobe Photoshop Version 7.0", "CR+LF"});
    // Page 4 of five is the last but one and has the comment 表3, which in a plan of four pages
    // belongs to page 3: the last two comments go with the end of the plan.
    expectCells(lines[4], {"rejected", "表3", rgb, "RGB", "ASCII"});
    // The state is the first word of a line. The space after it is part of the check, so a longer
    // word with the same beginning would not pass.
    EXPECT_TRUE(lines[1].starts_with("empty "));
    EXPECT_TRUE(lines[3].starts_with("ready "));
    EXPECT_TRUE(lines[4].starts_with("rejected "));
}

TEST_F(Cli, ShowJsonHoldsTheSettingsAndEveryPageWithItsRecord)
{
    Ok({"new", plan, "--pages", "36"});
    const std::string grey = Eps("grey.eps");
    Ok({"assign", plan, "--page", "3", grey});
    const json shown = ShowJson();

    EXPECT_EQ(shown.at("outputFolder"), "c:");
    EXPECT_EQ(shown.at("filePrefix"), "P");
    // The comparison is of whole objects, so a key too many or too few fails as well as a wrong
    // value.
    const json expectedSettings = {
        {"MODE", 0},
        {"Y", 87.0},
        {"LX", 15.0},
        {"CX", 50.0},
        {"RX", 85.0},
        {"lfHeight", -19},
        {"lfWidth", 0},
        {"lfEscapement", 0},
        {"lfOrientation", 0},
        {"lfWeight", 400},
        {"lfItalic", 0},
        {"lfUnderline", 0},
        {"lfStrikeOut", 0},
        {"lfCharSet", 128},
        {"lfOutPrecision", 3},
        {"lfClipPrecision", 2},
        {"lfQuality", 1},
        {"lfPitchAndFamily", 49},
        {"lfFaceName", "ＭＳ ゴシック"},
        {"PointSize", 140},
        {"Border", 9.0},
    };
    EXPECT_EQ(shown.at("settings"), expectedSettings);

    const json& pages = shown.at("pages");
    ASSERT_EQ(pages.size(), 36u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].at("page"), i + 1);
        // The cells are the columns of the list in order. The first is empty, as the state is
        // given under "icon" instead, and the second is the page number as text.
        ASSERT_EQ(pages[i].at("cells").size(), 11u);
        EXPECT_EQ(pages[i].at("cells")[0], "");
        EXPECT_EQ(pages[i].at("cells")[1], std::to_string(i + 1));
    }
    EXPECT_EQ(pages[0].at("icon"), "empty");
    EXPECT_EQ(pages[0].at("comment"), "表1");
    // The last of 36 pages has 表4, while page 3 below has an empty comment cell: a longer plan has
    // default comments at its two ends and not in between.
    EXPECT_EQ(pages[35].at("cells")[2], "表4");
    EXPECT_EQ(pages[0].at("processable"), false);

    const json& page3 = pages[2];
    EXPECT_EQ(page3.at("icon"), "ready");
    EXPECT_EQ(page3.at("cells"), json({"", "3", "", grey, "0.21 * 0.16", "グレイ", "300", "64 * 48", "バイナリ",
                                       "Adobe Photoshop Version 7.0", "CR+LF"}));
    EXPECT_EQ(page3.at("processable"), true);
    EXPECT_EQ(page3.at("colorKind"), ColorGrey);
    EXPECT_EQ(page3.at("encoding"), EncodingBinary);
    EXPECT_EQ(page3.at("dataKeyword"), "beginimage");
    ExpectRecord(page3, Analysed(grey));

    // Floats in the fewest digits that give back the same single-precision value.
    const std::string text = Ok({"show", plan, "--json"});
    // Searches the raw text, since parsing would hide how many digits were written. The comma
    // shows that the number ends there. A width of 64 / 300 as a float is 0.21333334 in its
    // shortest form; printed as a double it would begin 0.213333338 and run on.
    EXPECT_NE(text.find("\"widthInches\": " + ShortestFloat(Analysed(grey).m_widthInches) + ","), std::string::npos);
}

// The text must equal what the JSON library writes after reading it, so escapes, indentation and
// number formats all have to agree with the library's.
TEST_F(Cli, ShowJsonWritesEveryTextAsTheLibraryWould)
{
    // Texts with every escape JSON knows, other control characters, and characters of two
    // and three bytes in UTF-8, between runs of plain ones.
    const std::vector<std::string> comments = {"a\x01\x1f\x7f\"\\/z", "\b\f\n\r\t", "表±÷ plain \t表", "\"\"\\\\", "x"};
    Ok({"new", plan, "--pages", "5"});
    // The -- ends the options, so that a comment is taken as text whatever it begins with.
    for (std::size_t i = 0; i < comments.size(); ++i)
        Ok({"comment", plan, "--page", std::to_string(i + 1), "--", comments[i]});
    const std::string text = Ok({"show", plan, "--json"});
    // ordered_json keeps the keys in the order they were read. Plain json would sort them by name,
    // and the comparison would fail on order alone.
    EXPECT_EQ(text, nlohmann::ordered_json::parse(text).dump(2) + "\n");
    const json shown = json::parse(text);
    for (std::size_t i = 0; i < comments.size(); ++i)
        EXPECT_EQ(shown.at("pages")[i].at("comment"), comments[i]) << i;
}

// The file is removed after it was assigned, which separates what the plan stores from what show
// works out each time: the path and the comment stay, while the size becomes 不明 (unknown) and the
// width -1. A missing source is no error for show.
TEST_F(Cli, ShowAnalysesAgainAndKeepsThePathOfAMissingSourceFile)
{
    Ok({"new", plan, "--pages", "4"});
    const std::string grey = Eps("grey.eps");
    Ok({"assign", plan, "--page", "2", grey});
    std::filesystem::remove(grey);

    const json page = ShowJson().at("pages")[1];
    EXPECT_EQ(page.at("sourcePath"), grey);
    EXPECT_EQ(page.at("comment"), "表2");
    EXPECT_EQ(page.at("icon"), "rejected");
    EXPECT_EQ(page.at("cells")[4], "不明");
    EXPECT_EQ(page.at("widthPixels"), -1);
    EXPECT_EQ(page.at("processable"), false);
}

// inspect needs no plan, so its records have no "page" key and its list no page number column. A
// file that is not EPS still gets a record, with processable false; a file that cannot be read is
// refused, which the test of bad input covers.
TEST_F(Cli, InspectDescribesEachFileAsAPageOfItsOwn)
{
    const std::string grey = Eps("grey.eps"), rgb = Eps("rgb.eps", RgbAscii());
    const std::string text = dir.File("notes.txt");
    WriteFile(text, "not an EPS file\n");

    const json records = json::parse(Ok({"inspect", grey, rgb, text, "--json"}));
    ASSERT_TRUE(records.is_array());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].at("processable"), true);
    EXPECT_EQ(records[0].at("colorKind"), ColorGrey);
    EXPECT_EQ(records[0].at("newlineKind"), NewlineCrLf);
    EXPECT_EQ(records[1].at("processable"), false);
    EXPECT_EQ(records[1].at("encoding"), EncodingAscii);
    EXPECT_EQ(records[2].at("processable"), false);
    EXPECT_EQ(records[2].at("newlineKind"), -1);
    ExpectRecord(records[0], Analysed(grey));
    ExpectRecord(records[1], Analysed(rgb));
    ExpectRecord(records[2], Analysed(text));
    for (const json& record : records)
        EXPECT_FALSE(record.contains("page"));

    const std::vector<std::string> lines = Lines(Ok({"inspect", grey, rgb}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("元ファイル名"), std::string::npos);
    EXPECT_EQ(lines[0].find("ページ番号"), std::string::npos);
    EXPECT_TRUE(lines[1].starts_with("ready ")) << lines[1];
    EXPECT_NE(lines[1].find("グレイ"), std::string::npos);
    EXPECT_TRUE(lines[2].starts_with("rejected ")) << lines[2];
    EXPECT_NE(lines[2].find("ASCII"), std::string::npos);
}

// Byte order puts a10.eps before a2.eps, because '1' is less than '2', and b.eps last. From page
// 35 of 36 there is room for two files, so a10 goes to page 35, a2 to page 36 and b.eps is left
// out.
TEST_F(Cli, AssignSortsByteOrderFromThePageAndLeavesOutWhatDoesNotFit)
{
    Ok({"new", plan, "--pages", "36"});
    for (const char* name : {"b.eps", "a10.eps", "a2.eps"})
        Eps(name);
    // Relative names become full paths, taken from the folder the command runs in.
    const Outcome outcome = Foliotag({"assign", plan, "--page", "35", "b.eps", "./a10.eps", "a2.eps"}, dir.Path());
    // Leaving files out is not a failure: the command succeeds and tells how many did not fit.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("1 of the files"), std::string::npos) << outcome.err;

    const json pages = ShowJson().at("pages");
    // The page before the first one named stays untouched.
    EXPECT_EQ(pages[33].at("sourcePath"), "");
    EXPECT_EQ(pages[34].at("sourcePath"), dir.File("a10.eps"));
    EXPECT_EQ(pages[35].at("sourcePath"), dir.File("a2.eps"));
    EXPECT_EQ(pages[34].at("comment"), "表3");
    EXPECT_EQ(pages[35].at("comment"), "表4");
    EXPECT_EQ(pages[34].at("icon"), "ready");

    Ok({"assign", plan, "--page", "1", dir.File("b.eps")});
    EXPECT_EQ(ShowJson().at("pages")[0].at("sourcePath"), dir.File("b.eps"));
}

TEST_F(Cli, TwinsThatCp932ReadsBackAsEachOtherNeverChangeWhatARunWrites)
{
    // 〜 is stored as 81 60, which reads back as ～. The file keeps its name on disk and is found
    // again; the comment and the prefix are taken as ～ at once, so the names do not change.
    Ok({"new", plan, "--pages", "4"});
    std::filesystem::create_directory(dir.File("out"));
    const std::string page = Eps("p1〜4.eps");
    Ok({"assign", plan, "--page", "1", page});
    Ok({"comment", plan, "--page", "2", "1〜10"});
    EXPECT_EQ(ShowJson().at("pages")[1].at("comment"), "1～10");
    const std::string numbered = "foliotag: 1 page numbered, 0 copied unchanged, 0 failed\n";
    // --save keeps the folder and the prefix in the plan, which is why the second run below can do
    // without both options.
    Outcome run = Foliotag({"run", plan, "--folder", dir.File("out"), "--prefix", "P〜", "--save"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, numbered);
    EXPECT_TRUE(std::filesystem::exists(dir.File("out/P～001.eps")));
    const json shown = ShowJson();
    EXPECT_EQ(shown.at("filePrefix"), "P～");
    EXPECT_EQ(shown.at("pages")[0].at("sourcePath"), page);
    EXPECT_EQ(shown.at("pages")[0].at("icon"), "ready");
    // The output is removed so that its presence after the second run proves that this run wrote
    // it, under the same name.
    std::filesystem::remove(dir.File("out/P～001.eps"));
    run = Foliotag({"run", plan});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, numbered);
    EXPECT_TRUE(std::filesystem::exists(dir.File("out/P～001.eps")));
    // One entry in the folder means that no second file appeared under the other spelling of the
    // prefix.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.File("out")), std::filesystem::directory_iterator()), 1);
}

TEST_F(Cli, CommentAndClearChangeOnePage)
{
    Ok({"new", plan, "--pages", "4"});
    Ok({"comment", plan, "--page", "3", "扉 ページ"});
    EXPECT_EQ(ShowJson().at("pages")[2].at("comment"), "扉 ページ");
    // Without the -- a text beginning with a hyphen could be taken for an option.
    Ok({"comment", plan, "--page", "3", "--", "-5 mm"});
    EXPECT_EQ(ShowJson().at("pages")[2].at("comment"), "-5 mm");
    Ok({"comment", plan, "--page", "3", ""});
    EXPECT_EQ(ShowJson().at("pages")[2].at("comment"), "");

    Ok({"assign", plan, "--page", "1", Eps("grey.eps")});
    // clear empties the comment too; it does not bring back the default 表1. Page 2 shows that its
    // neighbour keeps its own.
    Ok({"clear", plan, "--page", "1"});
    const json pages = ShowJson().at("pages");
    EXPECT_EQ(pages[0].at("comment"), "");
    EXPECT_EQ(pages[0].at("sourcePath"), "");
    EXPECT_EQ(pages[0].at("creator"), "");
    EXPECT_EQ(pages[0].at("icon"), "empty");
    EXPECT_EQ(pages[1].at("comment"), "表2");
}

TEST_F(Cli, SettingsExportAndLoadGoThroughTheSettingsFile)
{
    Ok({"new", plan, "--pages", "4"});
    const std::string planBytes = ReadFile(plan);

    // Another program's section in the file stays where it is.
    WriteFile(dir.File("shared.non"), "[other]\r\nkey=value\r\n");
    // A name without an extension gets .non. A name that has one, like kept.txt below, is used as
    // it stands.
    Ok({"settings", "export", plan, dir.File("shared")});
    const std::string exported = ReadFile(dir.File("shared.non"));
    EXPECT_TRUE(exported.starts_with("[other]\r\nkey=value\r\n")) << exported;
    // Some numbers are written in hex in this file: lfCharSet=80 is the 128 and
    // lfPitchAndFamily=31 the 49 that show prints in decimal. lfHeight=-19 and PointSize=140 are
    // decimal.
    for (const std::string line : {"MODE=0", "Y=87.000000", "LX=15.000000", "lfHeight=-19", "lfCharSet=80",
                                   "lfPitchAndFamily=31", "PointSize=140", "Border=9.000000"})
        EXPECT_NE(exported.find(line + "\r\n"), std::string::npos) << line;
    // The face name is stored in code page 932, so the UTF-8 text of this source has to be
    // converted before it is looked for.
    EXPECT_NE(exported.find("lfFaceName=" + *Utf8ToCp932("ＭＳ ゴシック") + "\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(plan), planBytes); // exporting changes nothing

    Ok({"settings", "export", plan, dir.File("kept.txt")});
    EXPECT_TRUE(std::filesystem::exists(dir.File("kept.txt")));

    WriteFile(dir.File("custom.non"), "[position]\r\nMODE=-1\r\nY=12.5\r\n[font]\r\nlfHeight=-27\r\nlfCharSet=180\r\n");
    Ok({"settings", "load", plan, dir.File("custom")});
    const json settings = ShowJson().at("settings");
    EXPECT_EQ(settings.at("MODE"), -1);
    EXPECT_EQ(settings.at("Y"), 12.5);
    EXPECT_EQ(settings.at("LX"), 15.0); // missing keys take their defaults
    EXPECT_EQ(settings.at("lfHeight"), -27);
    // 180 in hex is 384, more than a byte holds. The expected 128 is its low eight bits, 384 -
    // 256, and also the default.
    EXPECT_EQ(settings.at("lfCharSet"), 128);
    EXPECT_EQ(settings.at("PointSize"), 140);
}

TEST_F(Cli, BadInputIsRefusedWithOneLineNamingTheFileAndChangesNothing)
{
    Ok({"new", plan, "--pages", "4"});
    const std::string grey = Eps("grey.eps");
    const std::string cut = dir.File("cut.dai");
    // A plan of four pages has 103 bytes, so the first 50 stop in the middle of it.
    WriteFile(cut, ReadFile(plan).substr(0, 50));
    const std::string folder = dir.File("folder");
    std::filesystem::create_directory(folder);
    const std::string emoji = Eps("page😀.eps");
    const std::string pipe = dir.File("pipe.non");
    const std::string box = dir.File("box.non");
    std::filesystem::create_directory(box);
    // Nothing ever opens the other end of this pipe. A plain blocking open of it for reading or
    // writing would wait, so the program has to look at the kind of file first for these cases to
    // end.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Taken after the last command that may change the plan; every case below is compared with it.
    const std::string before = ReadFile(plan);

    struct Case {
        std::vector<std::string> args;
        std::string named;   // the file the message names
        std::string because; // and what it says of it
    };
    const std::string missing = dir.File("missing.dai");
    const std::vector<Case> cases = {
        {{"show", missing}, missing, "no such plan"},
        {{"show", cut}, cut, "ends early"},
        {{"show", grey}, grey, "not a valid plan"},
        {{"show", folder}, folder, "folder"},
        {{"comment", cut, "--page", "1", "x"}, cut, "ends early"},
        {{"comment", plan, "--page", "0", "x"}, plan, "no page 0"},
        {{"comment", plan, "--page", "5", "x"}, plan, "no page 5"},
        {{"clear", plan, "--page", "5"}, plan, "pages are 1 to 4"},
        {{"assign", plan, "--page", "-1", grey}, plan, "no page -1"},
        {{"assign", plan, "--page", "1", dir.File("missing.eps")}, dir.File("missing.eps"), "nothing was assigned"},
        {{"assign", plan, "--page", "1", folder}, folder, "folder"},
        {{"comment", plan, "--page", "2", "😀"}, plan, "Shift-JIS"},
        {{"assign", plan, "--page", "2", emoji}, plan, "Shift-JIS"},
        {{"inspect", grey, dir.File("missing.eps")}, dir.File("missing.eps"), "cannot read"},
        {{"settings", "load", plan, dir.File("missing")}, dir.File("missing.non"), "cannot read"},
        {{"settings", "export", plan, dir.File("no/such/folder/s")}, dir.File("no/such/folder/s.non"), "cannot write"},
        {{"settings", "export", cut, dir.File("s.non")}, cut, "ends early"},
        // A save replaces the file; a pipe or a folder in its place is refused, not replaced.
        {{"settings", "export", plan, pipe}, pipe, "not a regular file"},
        {{"settings", "export", plan, box}, box, "not a regular file"},
        {{"settings", "load", plan, pipe}, pipe, "not a regular file"},
        {{"new", pipe, "--pages", "4", "--force"}, pipe, "not a regular file"},
    };
    // The cases share one plan and one folder, which works because none of them may change
    // anything.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const Outcome outcome = Foliotag(c.args);
        // This also asks for empty standard output, so inspect must print nothing about the good
        // file when the second one cannot be read.
        ExpectOneLineNaming(outcome, c.named);
        EXPECT_NE(outcome.err.find(c.because), std::string::npos) << outcome.err;
        EXPECT_EQ(ReadFile(plan), before);
    }
    // The export from the cut plan had a target it could write, and still must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir.File("s.non")));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    // No working file of a save may stay behind, even where the save was refused.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".foliotag-save")) << entry.path();
}

// Here the wording is left open: any message will do, as long as the status is 2 and the plan is
// unchanged. Two tests below check the texts for unknown commands and for values that are not
// numbers.
TEST_F(Cli, BadUsageExitsWithStatusTwo)
{
    Ok({"new", plan, "--pages", "4"});
    const std::vector<std::vector<std::string>> usages = {
        {},
        {"frobnicate"},
        {"new", dir.File("other.dai")},
        {"show"},
        {"show", plan, "--page", "1"},
        {"comment", plan, "x"},
        {"comment", plan, "--page", "one", "x"},
        {"assign", plan, "--page", "1"},
        {"clear", plan},
        {"settings"},
        {"settings", "export", plan},
    };
    const std::string before = ReadFile(plan);
    for (const auto& args : usages) {
        const Outcome outcome = Foliotag(args);
        EXPECT_EQ(outcome.status, 2) << (args.empty() ? "(nothing)" : args.front());
        EXPECT_NE(outcome.err, "");
        EXPECT_EQ(ReadFile(plan), before);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.dai")));
}

TEST_F(Cli, AnUnknownOrMissingCommandIsNamedAndTheCommandsListed)
{
    // The third case puts an option first, so the command is found by skipping it and not by
    // taking the first word.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"frobnicate"}, "foliotag: unknown command 'frobnicate'; the commands are"},
        {{"frobnicate", plan, "--pages", "4"}, "foliotag: unknown command 'frobnicate'; the commands are"},
        {{"--quiet", "shwo", plan}, "foliotag: unknown command 'shwo'"},
        {{}, "foliotag: name a command:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const Outcome outcome = Foliotag(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(Lines(outcome.err).size(), 1u) << outcome.err;
        EXPECT_TRUE(outcome.err.starts_with(c.says)) << outcome.err;
        // The space in front keeps a command from being found as the tail of a longer word.
        for (const char* command : {"new", "show", "inspect", "assign", "comment", "clear", "run", "settings"})
            EXPECT_NE(outcome.err.find(std::string(" ") + command), std::string::npos) << command;
    }
    EXPECT_FALSE(std::filesystem::exists(plan));
}

TEST_F(Cli, AValueThatIsNotANumberIsNamedAsSuch)
{
    Ok({"new", plan, "--pages", "4"});
    const std::string before = ReadFile(plan);
    // Values such as 12x and 1.5 begin with a valid number, so they show that the whole text must
    // be one and not just its beginning. A number out of range, like page 0 or 5, gets a different
    // message, tested with the bad input.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"new", dir.File("other.dai"), "--pages", "abc"}, "--pages: 'abc' is not a number"},
        {{"new", dir.File("other.dai"), "--pages", "12x"}, "--pages: '12x' is not a number"},
        {{"new", dir.File("other.dai"), "--pages", ""}, "--pages: '' is not a number"},
        {{"comment", plan, "--page", "one", "x"}, "--page: 'one' is not a number"},
        {{"clear", plan, "--page", "1.5"}, "--page: '1.5' is not a number"},
        {{"assign", plan, "--page", "-", dir.File("x.eps")}, "--page: '-' is not a number"},
        {{"run", plan, "--jobs", "many"}, "--jobs: 'many' is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const Outcome outcome = Foliotag(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        EXPECT_EQ(ReadFile(plan), before);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.dai")));
}

TEST_F(Cli, NewIntoAMissingFolderSaysTheFolderDoesNotExist)
{
    const std::string missing = dir.File("no/such");
    const std::string file = dir.File("not-a-folder");
    WriteFile(file, "x");
    // A folder that is missing and a plain file in the place of a folder get the same message.
    for (const std::string& folder : {missing, file}) {
        const Outcome outcome = Foliotag({"new", folder + "/plan.dai", "--pages", "4"});
        ExpectOneLineNaming(outcome, folder + "/plan.dai");
        EXPECT_NE(outcome.err.find("the folder " + folder + " does not exist"), std::string::npos) << outcome.err;
    }
    // new does not create the folders on the way either.
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
    // A bare name goes into the folder the command runs in.
    EXPECT_EQ(Foliotag({"new", "here.dai", "--pages", "4"}, dir.Path()).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.File("here.dai")));
}

TEST_F(Cli, EachChangeIsToldInOneLineUnlessQuiet)
{
    const std::string a = Eps("a.eps"), b = Eps("b.eps"), c = Eps("c.eps");
    // The steps build on each other and must stay in this order. Assigning c, a and b from page 2
    // sorts them, so a is on page 2, b on 3 and c on 4; later steps empty the comment of page 3
    // and clear page 2.
    const struct {
        std::vector<std::string> args;
        std::string told;
    } cases[] = {
        {{"new", plan, "--pages", "4"}, plan + ": a new plan of 4 pages"},
        {{"new", plan, "--pages", "36", "--force"}, plan + ": a new plan of 36 pages"},
        {{"assign", plan, "--page", "2", c, a, b}, plan + ": 3 files set on pages 2 to 4"},
        {{"assign", plan, "--page", "36", a}, plan + ": 1 file set on page 36"},
        {{"comment", plan, "--page", "3", "扉"}, plan + ": page 3: comment set"},
        {{"comment", plan, "--page", "3", ""}, plan + ": page 3: comment emptied"},
        {{"clear", plan, "--page", "2"}, plan + ": page 2 cleared"},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.told);
        EXPECT_EQ(Ok(step.args), step.told + "\n");
        const std::string changed = ReadFile(plan);
        // Quiet, the same command does the same and says nothing.
        std::vector<std::string> quiet = step.args;
        // Goes in right after the command name, so front() is still the command in the check that
        // follows.
        quiet.insert(quiet.begin() + 1, "--quiet");
        // The first run has just created the plan, so a quiet new without --force would be refused
        // instead of repeated.
        if (quiet.front() == "new" && std::find(quiet.begin(), quiet.end(), "--force") == quiet.end())
            quiet.push_back("--force");
        EXPECT_EQ(Ok(quiet), "");
        // Running a step twice must give the same bytes, so the quiet run leaves the plan as the
        // next step expects it.
        EXPECT_EQ(ReadFile(plan), changed);
    }
    // What the steps add up to: page 2 cleared, page 3 with b but no comment, page 36 with a.
    const json pages = ShowJson().at("pages");
    EXPECT_EQ(pages[1].at("sourcePath"), "");
    EXPECT_EQ(pages[2].at("sourcePath"), b);
    EXPECT_EQ(pages[2].at("comment"), "");
    EXPECT_EQ(pages[35].at("sourcePath"), a);
}

} // namespace
