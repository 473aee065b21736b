// SPDX-License-Identifier: MIT
// Names as the command line treats them: a folder and prefix that would write outside the
// folder are refused, a line break in a file name cannot forge a line of output, and the
// settings export does not write into a plan or a page.
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::size_t LineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every file under folder, by its path, but for the captured output of the program.
std::set<std::string> Tree(const std::string& folder)
{
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() != ".stdout" && entry.path().filename() != ".stderr")
            paths.insert(entry.path().string());
    return paths;
}

class SafeNames : public ProgramTest {
protected:
    std::string plan = dir.File("plan.dai");
    std::string out = dir.File("out");

    // A plan written by the core as a plan from elsewhere may hold it: any folder and prefix.
    void StorePlan(const std::string& folder, const std::string& prefix, const std::vector<std::string>& sources)
    {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.m_outputFolder = folder;
        doc.m_filePrefix = prefix;
        for (std::size_t i = 0; i < sources.size(); ++i)
            doc.m_pages[i]->m_sourcePath = sources[i];
        doc.OnSaveDocument(plan);
    }
};

TEST_F(SafeNames, RunRefusesAFolderOrPrefixThatIsNotAPlainNameBeforeWritingAnything)
{
    fs::create_directory(out);
    const std::string page = Eps("page.eps");
    struct Case {
        std::string storedFolder, storedPrefix;
        std::vector<std::string> options;
        std::string named;
    };
    for (const Case& c : {
             Case{out, "P", {"--prefix", "a/b"}, "--prefix"},
             Case{out, "P", {"--prefix", "../../P"}, "--prefix"},
             Case{out, "P", {"--prefix", "P\nfoliotag: forged"}, "--prefix"},
             Case{out, "P", {"--prefix", "\x1b]0;title\x07"}, "--prefix"},
             Case{out, "P", {"--folder", ""}, "--folder"},
             Case{out, "../P", {}, "the plan's file-name prefix"},
             Case{out, "P\x01", {}, "the plan's file-name prefix"},
             Case{"", "P", {}, "the plan's output folder"},
         }) {
        StorePlan(c.storedFolder, c.storedPrefix, {page});
        const std::string before = ReadFile(plan);
        const std::set<std::string> files = Tree(dir.Path());
        std::vector<std::string> args = {"run", plan, "--save"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramOutcome o = Foliotag(args);
        EXPECT_EQ(o.status, 2) << c.named << ": " << o.err;
        EXPECT_TRUE(o.err.starts_with("foliotag: ")) << o.err;
        EXPECT_EQ(LineCount(o.err), 1u) << o.err;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find('\x1b'), std::string::npos) << o.err;
        EXPECT_EQ(Tree(dir.Path()), files) << c.named;
        EXPECT_EQ(ReadFile(plan), before);
    }
}

TEST_F(SafeNames, AStoredPrefixCutAtItsNulNamesFilesInsideTheFolder)
{
    fs::create_directory(out);
    StorePlan(out, "P\0/../victim"s, {Eps("page.eps")});
    const ProgramOutcome o = Foliotag({"run", plan});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Tree(out), (std::set<std::string>{out + "/P001.eps"}));
    EXPECT_FALSE(fs::exists(dir.File("victim001.eps")));
}

TEST_F(SafeNames, ALineBreakInAFileNameCannotForgeALineOfShowInspectOrRun)
{
    fs::create_directory(out);
    const std::string forged = "ready  3  forged";
    EpsRecipe rgb;
    rgb.mode = 3;
    const std::string page = Eps("a\n" + forged + ".eps", rgb);
    const std::string shown = dir.File("a\\n" + forged + ".eps");
    StorePlan(out, "P", {page});

    const ProgramOutcome show = Foliotag({"show", plan});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(LineCount(show.out), 5u) << show.out; // the header and four pages
    EXPECT_NE(show.out.find(shown), std::string::npos) << show.out;

    const ProgramOutcome inspect = Foliotag({"inspect", page});
    EXPECT_EQ(inspect.status, 0) << inspect.err;
    EXPECT_EQ(LineCount(inspect.out), 2u) << inspect.out;
    EXPECT_NE(inspect.out.find(shown), std::string::npos) << inspect.out;

    // JSON keeps the name itself, as a JSON string.
    const ProgramOutcome json = Foliotag({"inspect", page, "--json"});
    EXPECT_EQ(nlohmann::json::parse(json.out).at(0).at("sourcePath"), page);
    EXPECT_NE(json.out.find("\\n" + forged), std::string::npos);

    // The not-processable message: its three lines, the name shown on the second.
    const ProgramOutcome run = Foliotag({"run", plan});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "処理できない形式です。コピーだけ行いました。\n 元ファイル＝" + shown + "\n 先ファイル＝" + out +
                           "/P001.eps\nfoliotag: 0 pages numbered, 1 copied unchanged, 0 failed\n");

    // A name given on the command line that cannot be read: one line.
    const std::string missing = dir.File("gone\n" + forged + ".eps");
    const ProgramOutcome gone = Foliotag({"inspect", missing});
    EXPECT_EQ(gone.status, 2);
    EXPECT_EQ(LineCount(gone.err), 1u) << gone.err;
}

TEST_F(SafeNames, SettingsExportRefusesAPlanOrAnEpsFileUnlessForced)
{
    ASSERT_EQ(Foliotag({"new", plan, "--pages", "4"}).status, 0);
    const std::string other = dir.File("other.dai");
    ASSERT_EQ(Foliotag({"new", other, "--pages", "12"}).status, 0);
    EpsRecipe ascii;
    ascii.encoding = 2;
    EpsRecipe dos;
    dos.dosHeader = true;
    const std::vector<std::pair<std::string, std::string>> refused = {
        {plan, "a plan file"},           {other, "a plan file"},
        {Eps("binary.eps"), "an EPS"},   {Eps("hex.eps", ascii), "an EPS"},
        {Eps("dos.eps", dos), "an EPS"},
    };
    for (const auto& [path, kind] : refused) {
        const std::string before = ReadFile(path);
        const ProgramOutcome o = Foliotag({"settings", "export", plan, path});
        EXPECT_EQ(o.status, 2) << path;
        EXPECT_EQ(LineCount(o.err), 1u) << o.err;
        EXPECT_NE(o.err.find(path + ": is " + kind), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("--force"), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(path), before) << path;
    }

    // A settings file, an empty file and a text file are written as before.
    for (const std::string name : {"old.non", "empty.non", "notes.txt"}) {
        WriteFile(dir.File(name), name == "empty.non" ? "" : "[other]\r\nkey=value\r\n");
        const ProgramOutcome o = Foliotag({"settings", "export", plan, dir.File(name)});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(ReadFile(dir.File(name)).find("[position]"), std::string::npos) << name;
    }

    // Asked for, it is written.
    const std::string page = refused[2].first;
    const ProgramOutcome forced = Foliotag({"settings", "export", plan, page, "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(ReadFile(page).find("[position]"), std::string::npos);
}

} // namespace
