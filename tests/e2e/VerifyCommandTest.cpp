// SPDX-License-Identifier: MIT
// `foliotag verify`, as a program: a folder a run wrote is ok; missing, unnumbered, swapped and
// damaged outputs among good ones each get their verdict, on lines and as JSON; a changed
// source makes its output stale; bad usage is refused.
#include "support/EpsBuilder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// stderr without the pages' preflight warnings ("foliotag: page N: key: text"), which the
// default pages' dark gradient under the number gives.
std::string WithoutPreflight(const std::string& err)
{
    // Goes through the text line by line and keeps each newline, so what is left can be compared
    // with the exact summary line. Empty text never enters the loop, which matters because size()
    // - 1 would wrap there.
    std::string kept;
    std::size_t at = 0;
    while (at < err.size()) {
        // A last line without a newline makes find return npos, which is cut to the last index.
        // For "a\nb" the ends are 2 and then 3, giving "a\n" and "b".
        const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
        const std::string line = err.substr(at, end - at);
        // rfind with position 0 tests only the start of the line. The summary stays, since a count
        // and not "page " follows its "foliotag: ".
        if (line.rfind("foliotag: page ", 0) != 0)
            kept += line;
        at = end;
    }
    return kept;
}

// Gives the lines without their newlines. Text after the last newline is dropped: "a\nb" gives
// only "a", so a size checked against this counts finished lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The members only name paths under the temporary folder. Nothing exists there until RunPlan makes
// the folder, the scans, the plan and the outputs, so each test calls it first and then alters
// what it wrote.
class VerifyCommandTest : public ProgramTest {
protected:
    std::string plan = dir.File("booklet.dai");
    std::string out = dir.File("out");

    // Pads the page to three digits, as in P007.eps for 7. The min keeps the subtraction from
    // wrapping for longer numbers, so 1000 would get no zeros.
    std::string Output(int page) const
    {
        const std::string digits = std::to_string(page);
        return out + "/P" + std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits + ".eps";
    }

    // Six grey pages of their own pixels and an RGB page, run into out.
    void RunPlan()
    {
        // The helper returns void because the ASSERT macros leave a function by a plain return.
        fs::create_directory(out);
        ASSERT_EQ(Foliotag({"new", plan, "--pages", "8"}).status, 0);
        std::vector<std::string> files;
        for (int page = 1; page <= 7; ++page) {
            EpsRecipe recipe;
            recipe.width = 200;
            recipe.height = 150;
            recipe.mode = page == 7 ? 3 : 1;
            // The term 31 * page shifts the pattern, so that the scans differ from each other: the
            // first pixel is 71 on page 1 and 102 on page 2. Tones run from 40 to 209, so none is
            // 0 or 255, the two a later test takes the stamp to write.
            recipe.pixel = [page](int x, int y) {
                return static_cast<std::uint8_t>(40 + (x + 2 * y + 31 * page) % 170);
            };
            files.push_back(dir.File("scan" + std::to_string(page) + ".eps"));
            WriteFile(files.back(), BuildEps(recipe).bytes);
        }
        // Seven files assigned from page 1 on fill pages 1 to 7 of eight. Page 8 stays empty,
        // which is why verify is expected to give seven lines.
        std::vector<std::string> assign = {"assign", plan, "--page", "1"};
        assign.insert(assign.end(), files.begin(), files.end());
        ASSERT_EQ(Foliotag(assign).status, 0);
        const ProgramOutcome run = Foliotag({"run", plan, "--folder", out});
        ASSERT_EQ(run.status, 1) << run.err; // the RGB page is copied with a message
    }
};

TEST_F(VerifyCommandTest, AFolderTheRunWroteIsOk)
{
    // The run ended with 1 for the RGB page, yet verify must end with 0: an unchanged copy is the
    // right output for a page that cannot be numbered.
    RunPlan();
    const ProgramOutcome o = Foliotag({"verify", plan, "--folder", out});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 7u) << o.out;
    for (int page = 1; page <= 7; ++page)
        EXPECT_EQ(lines[static_cast<std::size_t>(page - 1)].rfind(
                      "page " + std::to_string(page) + ": ok: " + Output(page) + ": 正常", 0),
                  0u)
            << lines[static_cast<std::size_t>(page - 1)];
    EXPECT_EQ(
        WithoutPreflight(o.err),
        "foliotag: 7 pages: 7 ok, 0 missing, 0 unnumbered, 0 stale, 0 damaged, 0 unverified, 0 misplaced, 0 linked\n");
    // The plan's own folder is the default; -q leaves the summary out.
    ASSERT_EQ(Foliotag({"run", plan, "--folder", out, "--save", "-q"}).status, 1);
    // No folder is given here, so it comes from the plan, where --save put it. The lines must
    // equal those of the first call byte for byte.
    const ProgramOutcome byPlan = Foliotag({"verify", plan, "-q"});
    EXPECT_EQ(byPlan.status, 0);
    EXPECT_EQ(byPlan.out, o.out);
    EXPECT_EQ(WithoutPreflight(byPlan.err), "");
}

TEST_F(VerifyCommandTest, FindsTheMissingTheUnnumberedTheSwappedAndTheDamaged)
{
    RunPlan();
    // Each of pages 1 to 5 is spoiled in one way, and pages 6 and 7 stay untouched to show that a
    // bad neighbour does not change a good verdict. A copy of the scan over page 2's output is a
    // page whose number was never put in.
    fs::remove(Output(1));
    fs::copy_file(dir.File("scan2.eps"), Output(2), fs::copy_options::overwrite_existing);
    const std::string three = ReadFile(Output(3));
    // Page 3's bytes are held in memory, since this line overwrites them before they go to page 4.
    WriteFile(Output(3), ReadFile(Output(4)));
    WriteFile(Output(4), three);
    std::string five = ReadFile(Output(5));
    // Flipping one bit is sure to change the byte and leaves the length alone, so the damage has
    // to be found by content. The offset 30 comes back in the line and in the JSON below.
    five[30] = static_cast<char>(five[30] ^ 0x04);
    WriteFile(Output(5), five);

    const ProgramOutcome o = Foliotag({"verify", plan, "--folder", out});
    EXPECT_EQ(o.status, 1);
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 7u) << o.out;
    const std::vector<std::string> starts = {
        "page 1: missing: ", "page 2: unnumbered: ", "page 3: misplaced: ", "page 4: misplaced: ",
        "page 5: damaged: ", "page 6: ok: ",         "page 7: ok: "};
    for (std::size_t k = 0; k < starts.size(); ++k)
        EXPECT_EQ(lines[k].rfind(starts[k], 0), 0u) << lines[k];
    EXPECT_NE(lines[4].find("ノンブルの範囲外のオフセット 30"), std::string::npos) << lines[4];
    EXPECT_NE(lines[2].find("別ページの出力: ページ4の出力です"), std::string::npos) << lines[2];
    EXPECT_EQ(WithoutPreflight(o.err),
              "foliotag: 7 pages: 2 ok, 1 missing, 1 unnumbered, 0 stale, 1 damaged, 0 unverified, 2 "
              "misplaced, 0 linked\n");

    const ProgramOutcome j = Foliotag({"verify", plan, "--folder", out, "--json", "-q"});
    EXPECT_EQ(j.status, 1);
    // With --json and -q together stderr is wholly empty, so it is compared without taking out the
    // preflight warnings.
    EXPECT_EQ(j.err, "");
    const json shown = json::parse(j.out);
    EXPECT_EQ(shown.at("folder"), out);
    EXPECT_EQ(shown.at("prefix"), "P");
    const json& pages = shown.at("pages");
    ASSERT_EQ(pages.size(), 7u);
    const std::vector<std::string> verdicts = {"missing", "unnumbered", "misplaced", "misplaced",
                                               "damaged", "ok",         "ok"};
    for (std::size_t k = 0; k < verdicts.size(); ++k) {
        EXPECT_EQ(pages[k].at("page"), k + 1);
        EXPECT_EQ(pages[k].at("verdict"), verdicts[k]);
        EXPECT_EQ(pages[k].at("output"), Output(static_cast<int>(k) + 1));
        EXPECT_EQ(pages[k].at("source"), dir.File("scan" + std::to_string(k + 1) + ".eps"));
    }
    // The number is the one the page should carry, given even though the output lacks it.
    EXPECT_EQ(pages[1].at("number"), 2);
    EXPECT_EQ(pages[2].at("otherPage"), 4);
    EXPECT_EQ(pages[3].at("otherPage"), 3);
    EXPECT_TRUE(pages[4].at("otherPage").is_null());
    EXPECT_TRUE(pages[4].at("link").is_null());
    EXPECT_TRUE(pages[6].at("number").is_null()); // the RGB page carries none
    EXPECT_EQ(pages[4].at("firstDifferenceElsewhere"), 30);
    EXPECT_TRUE(pages[4].at("firstDifferenceInNumber").is_null());
    // A missing output has a null size, not 0, which would mean an empty file.
    EXPECT_TRUE(pages[0].at("outputSize").is_null());
    EXPECT_EQ(pages[4].at("outputSize"), pages[4].at("expectedSize"));
    EXPECT_EQ(pages[1].at("text"),
              "ノンブルなし: ノンブル 2 が入っていません（元ファイルのままです）。実行し直して下さい。");
    // The whole object is compared, so verdicts with a count of 0 must be listed too, and a new
    // verdict has to be added here.
    EXPECT_EQ(shown.at("summary"), json({{"ok", 2},
                                         {"missing", 1},
                                         {"unnumbered", 1},
                                         {"stale", 0},
                                         {"damaged", 1},
                                         {"unverified", 0},
                                         {"misplaced", 2},
                                         {"linked", 0}}));
}

TEST_F(VerifyCommandTest, AnOutputIsStaleOnceItsSourceChanges)
{
    RunPlan();
    // The outputs written a minute ago; page 2's scan replaced since.
    const timespec earlier[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    // The first time of the pair is the access time, left as it is by UTIME_OMIT, and the second
    // the modification time. Sixty seconds back makes the scan written below clearly newer than
    // its output, even where file times are coarse.
    for (int page = 1; page <= 7; ++page)
        ASSERT_EQ(::utimensat(AT_FDCWD, Output(page).c_str(), earlier, 0), 0);
    std::string scan = ReadFile(dir.File("scan2.eps"));
    // One flipped bit keeps the scan's length, so its size cannot give the change away.
    scan[scan.size() - 200] = static_cast<char>(scan[scan.size() - 200] ^ 0x08);
    WriteFile(dir.File("scan2.eps"), scan);

    const ProgramOutcome o = Foliotag({"verify", plan, "--folder", out, "--json"});
    EXPECT_EQ(o.status, 1);
    const json pages = json::parse(o.out).at("pages");
    EXPECT_EQ(pages[1].at("verdict"), "stale");
    EXPECT_EQ(pages[1].at("staleBecause"), "source");
    EXPECT_EQ(pages[0].at("verdict"), "ok");
    EXPECT_EQ(
        WithoutPreflight(o.err),
        "foliotag: 7 pages: 6 ok, 0 missing, 0 unnumbered, 1 stale, 0 damaged, 0 unverified, 0 misplaced, 0 linked\n");

    // Another start number makes every numbered output stale; the RGB copy stays right.
    const timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    // The outputs are now newer than the scans, so file times no longer point to a changed source
    // and page 1's reason has to be the settings.
    for (int page = 1; page <= 7; ++page)
        ASSERT_EQ(::utimensat(AT_FDCWD, Output(page).c_str(), now, 0), 0);
    ASSERT_EQ(Foliotag({"numbering", plan, "--start", "3", "-q"}).status, 0);
    const json after = json::parse(Foliotag({"verify", plan, "--folder", out, "--json", "-q"}).out).at("pages");
    EXPECT_EQ(after[0].at("verdict"), "stale");
    EXPECT_EQ(after[0].at("staleBecause"), "settings");
    EXPECT_EQ(after[0].at("number"), 3);
    EXPECT_EQ(after[6].at("verdict"), "ok");
}

// Outputs renamed among pages of one file, changed under the number, or replaced by links, each
// with its verdict on its line and in the JSON.
TEST_F(VerifyCommandTest, AnotherPagesOutputDamageUnderTheNumberAndLinksGetTheirOwnVerdicts)
{
    RunPlan();
    // Page 8 gets page 6's file, so that their outputs differ by the number alone.
    ASSERT_EQ(Foliotag({"assign", plan, "--page", "8", dir.File("scan6.eps")}).status, 0);
    // The outputs are written again for page 8's sake, and this has to come before any of them is
    // replaced or changed. The status is 1 again because of the RGB page.
    ASSERT_EQ(Foliotag({"run", plan, "--folder", out, "-q"}).status, 1);
    const std::string elsewhere = dir.File("elsewhere.eps");
    // The link leads to an exact copy of the right output, so the verdict can only come from the
    // link and not from the bytes. Page 2's output likewise keeps its data and only gains a second
    // name, which makes the count of names 2.
    fs::copy_file(Output(1), elsewhere);
    fs::remove(Output(1));
    fs::create_symlink(elsewhere, Output(1));
    fs::create_hard_link(Output(2), dir.File("second-name.eps"));
    // The first byte the stamp changed on page 4, made the other tone a stamp writes.
    const std::string scan = ReadFile(dir.File("scan4.eps"));
    std::string four = ReadFile(Output(4));
    // The search has no bound of its own: it ends because page 4 was numbered, so its output must
    // differ from the scan somewhere. The offset found is the one the damaged line has to name.
    std::size_t at = 0;
    while (scan[at] == four[at])
        ++at;
    // Inverting all bits turns 0x00 into 0xFF and back, so the byte is still a tone of the stamp
    // but the wrong one for this place.
    four[at] = static_cast<char>(~four[at]);
    WriteFile(Output(4), four);
    WriteFile(Output(8), ReadFile(Output(6)));

    // The last two fields are json values so that nullptr compares equal to a JSON null, while 6
    // or "hard" compare with the value itself.
    struct Expected {
        int page;
        std::string verdict;
        std::string says;
        json otherPage, link;
    };
    // Pages 5, 6 and 7 are left out here but counted in the summary below, where they and page 3
    // make up the four that are ok.
    const std::vector<Expected> expected = {
        {1, "linked", "リンク: シンボリックリンクです（リンク先＝" + elsewhere + "）", nullptr, "symbolic"},
        {2, "linked", "リンク: 他のファイルとデータを共有しています（ハードリンク、名前の数 2）", nullptr, "hard"},
        {3, "ok", "正常", nullptr, nullptr},
        {4, "damaged", "破損: ノンブルの範囲内のオフセット " + std::to_string(at) + "から", nullptr, nullptr},
        {8, "misplaced", "別ページの出力: ページ6の出力です", 6, nullptr},
    };
    const ProgramOutcome o = Foliotag({"verify", plan, "--folder", out});
    EXPECT_EQ(o.status, 1);
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 8u) << o.out;
    // Nothing is written between the two calls, so the lines and the JSON describe the same files
    // and must agree.
    const json pages = json::parse(Foliotag({"verify", plan, "--folder", out, "--json", "-q"}).out).at("pages");
    ASSERT_EQ(pages.size(), 8u);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.page);
        const std::string& line = lines[static_cast<std::size_t>(e.page - 1)];
        EXPECT_EQ(
            line.rfind("page " + std::to_string(e.page) + ": " + e.verdict + ": " + Output(e.page) + ": " + e.says, 0),
            0u)
            << line;
        const json& page = pages[static_cast<std::size_t>(e.page - 1)];
        EXPECT_EQ(page.at("verdict"), e.verdict);
        EXPECT_EQ(page.at("otherPage"), e.otherPage);
        EXPECT_EQ(page.at("link"), e.link);
    }
    EXPECT_EQ(pages[0].at("linkTarget"), elsewhere);
    // A symbolic link gets no output size, although the file it leads to exists. A hard link has
    // no target to name, since both names stand for the same data.
    EXPECT_TRUE(pages[0].at("outputSize").is_null());
    EXPECT_TRUE(pages[1].at("linkTarget").is_null());
    EXPECT_EQ(WithoutPreflight(o.err),
              "foliotag: 8 pages: 4 ok, 0 missing, 0 unnumbered, 0 stale, 1 damaged, 0 unverified, 1 "
              "misplaced, 2 linked\n");
    // The help says what the new verdicts mean.
    const std::string help = Foliotag({"verify", "--help"}).out;
    for (const char* name : {"misplaced (", "linked ("})
        EXPECT_NE(help.find(name), std::string::npos) << name << help;
}

TEST_F(VerifyCommandTest, ThePrefixOfTheRunIsTheOneLookedFor)
{
    RunPlan();
    fs::create_directory(dir.File("q"));
    // Without --save the plan keeps its own prefix. The first verify finds the outputs only
    // because it is given Q as well, and the second looks for P names in a folder of Q files, so
    // no page may be ok.
    ASSERT_EQ(Foliotag({"run", plan, "--folder", dir.File("q"), "--prefix", "Q", "-q"}).status, 1);
    EXPECT_EQ(Foliotag({"verify", plan, "--folder", dir.File("q"), "--prefix", "Q", "-q"}).status, 0);
    const ProgramOutcome o = Foliotag({"verify", plan, "--folder", dir.File("q"), "-q"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(Lines(o.out).size(), 7u);
    EXPECT_EQ(o.out.find(": ok: "), std::string::npos) << o.out;
}

TEST_F(VerifyCommandTest, BadUsageIsRefusedWithOneLineNamingWhat)
{
    // The plan and the folder out are good, so each case below is refused for its one bad argument
    // alone.
    RunPlan();
    // This name exists but is no folder, which is a different case from a folder that is not
    // there.
    WriteFile(dir.File("file"), "x");
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const std::vector<Case> cases = {
        {{"verify", dir.File("none.dai")}, dir.File("none.dai")},
        {{"verify", plan, "--folder", dir.File("nowhere")}, dir.File("nowhere")},
        {{"verify", plan, "--folder", dir.File("file")}, dir.File("file")},
        {{"verify", plan, "--folder", out, "--prefix", "a/b"}, "--prefix"},
    };
    for (const Case& c : cases) {
        const ProgramOutcome o = Foliotag(c.args);
        // Status 2 means the command was refused, unlike 1, which reports outputs that are not ok.
        // Nothing may have reached stdout by then, so a reader of the lines never gets half a
        // result.
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
    }
}

} // namespace
