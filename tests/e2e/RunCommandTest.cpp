// SPDX-License-Identifier: MIT
// `foliotag run`, as a program: the numbered copies, the messages in page order, the exit
// status, the same files from one thread or many, and the plan saved only when asked.
#include "framework/ScriptedHost.h"
#include "framework/SystemReason.h"
#include "numbering/DesktopRun.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "numbering/RunDialogs.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Outcome = ProgramOutcome;

// The last line of a run of MakePlan's pages: four numbered, the RGB page copied as it is, the
// page whose file is gone not copied.
constexpr const char* kSummary = "foliotag: 4 pages numbered, 1 copied unchanged, 1 failed\n";

class RunCommandTest : public ProgramTest {
protected:
    std::string plan = dir.File("booklet.dai");
    // Only a path at first. MakePlan or the test itself must create the folder, because a run
    // refuses an output folder that does not exist.
    std::string out = dir.File("out");

    // A command that must succeed; what it says on stderr is left to the test.
    void Ok(const std::vector<std::string>& args)
    {
        const Outcome o = Foliotag(args);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on and may report further failures that follow from this one.
        ASSERT_EQ(o.status, 0) << o.err;
    }

    // A plan of 8 pages: numberable pages of several line ends and a pad channel, an RGB page,
    // a page without a file and one whose file is gone.
    void MakePlan()
    {
        fs::create_directory(out);
        EpsRecipe crlf;
        crlf.width = 300;
        crlf.height = 220;
        EpsRecipe lf = crlf;
        lf.newline = "\n";
        EpsRecipe cr = crlf;
        cr.newline = "\r";
        EpsRecipe pad = crlf;
        pad.padChannels = 1;
        EpsRecipe rgb = crlf;
        rgb.mode = 3;
        Ok({"new", plan, "--pages", "8"});
        // Several files given to one assign fill consecutive pages from --page on: these take
        // pages 1 to 3, the next call takes 4 and 5, and pages 6 and 8 stay empty. Pages 1 to 4
        // can therefore be numbered, page 5 is the RGB one and page 7 loses its file below.
        Ok({"assign", plan, "--page", "1", Eps("a1.eps", crlf), Eps("a2.eps", lf), Eps("a3.eps", cr)});
        Ok({"assign", plan, "--page", "4", Eps("b4.eps", pad), Eps("b5.eps", rgb)});
        Ok({"assign", plan, "--page", "7", Eps("c7.eps", crlf)});
        // Removed only after the assign, so the plan still names the file and the run itself meets
        // the missing source.
        fs::remove(dir.File("c7.eps"));
    }

    // What the run must write for each page: the stamp of the plan's own settings, made here
    // by the same core on the source bytes.
    std::map<std::string, std::string> Expected()
    {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.OnOpenDocument(plan);
        RefreshRows(doc);
        doc.m_outputFolder = out;
        std::map<std::string, std::string> files;
        for (int row = 0; row < static_cast<int>(doc.m_pageCount); ++row) {
            const PageRecord& page = *doc.m_pages[static_cast<std::size_t>(row)];
            if (page.m_sourcePath.empty() || !fs::exists(page.m_sourcePath))
                continue;
            const std::string name = fs::path(OutputPath(doc, row)).filename();
            std::string bytes = ReadFile(page.m_sourcePath);
            if (page.m_processable) {
                std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
                EXPECT_TRUE(StampPage(RequestFor(doc, row, StampInMemory{buffer})).messages.empty()) << name;
                bytes.assign(buffer.begin(), buffer.end());
            }
            files[name] = bytes;
        }
        return files;
    }

    // Takes in every entry of the folder, so a leftover temporary file would also break a
    // comparison with Expected().
    std::map<std::string, std::string> Written()
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(out))
            files[entry.path().filename()] = ReadFile(entry.path());
        return files;
    }
};

TEST_F(RunCommandTest, NumbersThePlanAndReportsEachPageInOrder)
{
    MakePlan();
    const std::string before = ReadFile(plan);
    const Outcome o = Foliotag({"run", plan, "--folder", out, "--prefix", "P"});
    EXPECT_EQ(o.status, 1); // two pages got a message
    EXPECT_EQ(o.out, "");
    // The whole of stderr is compared, which fixes the order too: page 5's message, page 7's, then
    // the summary. Code 2 is ENOENT, and its wording comes from SystemReason rather than being
    // spelled out here.
    EXPECT_EQ(o.err, "処理できない形式です。コピーだけ行いました。\n 元ファイル＝" + dir.File("b5.eps") +
                         "\n 先ファイル＝" + out +
                         "/P005.eps\n"
                         "ファイルのコピーに失敗しました。\n 元ファイル＝" +
                         dir.File("c7.eps") + "\n 先ファイル＝" + out + "/P007.eps コード＝2\n 理由＝" +
                         SystemReason(ENOENT) + "\n" + kSummary);
    const auto written = Written();
    EXPECT_EQ(written.size(), 5u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print the contents of binary files.
    EXPECT_TRUE(written == Expected());
    // Expected() uses the same stamping core as the program, so equality alone would also hold if
    // stamping changed nothing. This shows that page 1 really differs from its source.
    EXPECT_NE(written.at("P001.eps"), ReadFile(dir.File("a1.eps")));
    EXPECT_EQ(ReadFile(plan), before); // not saved without --save
}

TEST_F(RunCommandTest, OneThreadAndManyWriteTheSameFilesAndMessages)
{
    MakePlan();
    const Outcome serial = Foliotag({"run", plan, "--folder", out, "--jobs", "1"});
    const auto serialFiles = Written();
    // Emptied so that files of the serial run cannot pass for those of the next one, then created
    // again because the run needs the folder to exist.
    fs::remove_all(out);
    fs::create_directory(out);
    const Outcome parallel = Foliotag({"run", plan, "--folder", out});
    EXPECT_EQ(parallel.status, serial.status);
    EXPECT_EQ(parallel.err, serial.err);
    EXPECT_TRUE(Written() == serialFiles);
    fs::remove_all(out);
    fs::create_directory(out);
    // More threads than the plan has pages, so some can find no work; output and message order
    // must still match the serial run.
    const Outcome many = Foliotag({"run", plan, "--folder", out, "--jobs", "16"});
    EXPECT_EQ(many.err, serial.err);
    EXPECT_TRUE(Written() == serialFiles);
}

TEST_F(RunCommandTest, TheDesktopsRunWritesTheFilesAndMessagesOfTheCommandLinesRun)
{
    MakePlan();
    // With --quiet, stderr holds the pages' messages alone, which is what the desktop's messages
    // are compared with below.
    const Outcome o = Foliotag({"run", plan, "--folder", out, "--prefix", "P", "--quiet"});
    EXPECT_EQ(o.status, 1);
    const auto byCommandLine = Written();
    ASSERT_EQ(byCommandLine.size(), 5u);

    // The desktop program's run of the same plan, through its run dialog, into a folder of its own.
    const std::string desktopOut = dir.File("desktop");
    fs::create_directory(desktopOut);
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(plan);
    ScriptedHost::DialogScript runDialog;
    // The answers the scripted host gives for the folder and prefix fields. They must be queued
    // before RunNumbering opens its dialog.
    runDialog.texts = {{CRunDlg::kFolderId, desktopOut}, {CRunDlg::kPrefixId, "P"}};
    host.dialogs.push_back(runDialog);
    RunNumbering(doc);
    std::map<std::string, std::string> byDesktop;
    for (const auto& entry : fs::directory_iterator(desktopOut))
        byDesktop[entry.path().filename()] = ReadFile(entry.path());
    EXPECT_TRUE(byDesktop == byCommandLine);
    std::string told;
    // Taken by value because the text is edited: the desktop's folder is replaced by the command
    // line's, so that only real differences remain. The inner loop ends because `out` does not
    // itself contain the desktop folder's path. The newline added to each message matches the line
    // ends on stderr.
    for (std::string text : host.messages) {
        for (std::size_t at; (at = text.find(desktopOut)) != std::string::npos;)
            text.replace(at, desktopOut.size(), out);
        told += text + "\n";
    }
    EXPECT_EQ(told, o.err);
}

TEST_F(RunCommandTest, AllPagesNumberedExitsZeroAndSaveStoresFolderAndPrefix)
{
    fs::create_directory(out);
    EpsRecipe recipe;
    recipe.width = 200;
    recipe.height = 150;
    Ok({"new", plan, "--pages", "4"});
    Ok({"assign", plan, "--page", "2", Eps("x.eps", recipe)});
    const Outcome o = Foliotag({"run", plan, "--folder", out, "--prefix", "頁", "--save"});
    // Three of the four pages have no file, and that is no failure: such pages get no message and
    // appear in none of the summary's counts.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "foliotag: 1 page numbered, 0 copied unchanged, 0 failed\n");
    EXPECT_TRUE(fs::exists(out + "/頁002.eps"));

    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(plan);
    EXPECT_EQ(doc.m_outputFolder, out);
    EXPECT_EQ(doc.m_filePrefix, "頁");

    // The next run takes them from the plan.
    fs::remove(out + "/頁002.eps");
    // Given neither --folder nor --prefix. The earlier copy was removed first, so the file can
    // exist again only if this run took both from the saved plan.
    EXPECT_EQ(Foliotag({"run", plan}).status, 0);
    EXPECT_TRUE(fs::exists(out + "/頁002.eps"));
}

TEST_F(RunCommandTest, OnATerminalAProgressLineIsShownAndErasedAtTheEnd)
{
    MakePlan();
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Only stderr is the terminal; stdin and stdout go to the null device, so the progress line
    // must depend on stderr alone.
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    // One job handles the pages one after another, so the counter and the path beside it are
    // predictable: [1/6] goes with page 1.
    std::vector<std::string> argv{FOLIOTAG_CLI, "run", plan, "--folder", out, "--jobs", "1"};
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    // posix_spawn needs a null pointer at the end. The others point into the strings of argv,
    // which must stay unchanged until the spawn.
    pointers.push_back(nullptr);
    pid_t pid = 0;
    ChildEnvironmentBlock environment = PrivateChildEnvironment();
    ASSERT_EQ(posix_spawn(&pid, FOLIOTAG_CLI, &actions, nullptr, pointers.data(), environment.Get()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    std::string terminal;
    char buffer[4096];
    // Ends when the child has exited, which works only because the parent's own slave end is
    // closed first. Linux then reports EIO on the master instead of end of file, so the loop stops
    // on a negative result as well as on 0.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        terminal.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    int wstatus = 0;
    // Waited for only after everything is read: a child blocked on a full terminal buffer would
    // never exit.
    waitpid(pid, &wstatus, 0);
    EXPECT_EQ(WEXITSTATUS(wstatus), 1);
    // Six pages with a file: the line counts them, the messages stand on lines of their own,
    // and the line is erased before the summary.
    EXPECT_NE(terminal.find("[1/6] " + out + "/P001.eps"), std::string::npos) << terminal;
    // Page 7 is the sixth page with a file, since page 6 has none; its failed copy is counted in
    // the progress as well.
    EXPECT_NE(terminal.find("[6/6] " + out + "/P007.eps"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("\r\033[K処理できない形式です。"), std::string::npos) << terminal;
    // The terminal turns each newline into a carriage return and a newline. The summary's own last
    // character is therefore cut off and "\r\n" put in its place.
    EXPECT_TRUE(terminal.ends_with("\r\033[K" + std::string(kSummary, std::strlen(kSummary) - 1) + "\r\n")) << terminal;
}

TEST_F(RunCommandTest, QuietLeavesOutTheSummaryButNotThePagesMessages)
{
    MakePlan();
    const Outcome told = Foliotag({"run", plan, "--folder", out});
    const Outcome quiet = Foliotag({"run", plan, "--folder", out, "--quiet"});
    EXPECT_EQ(quiet.status, 1);
    // Must be an ASSERT: if stderr were shorter than the summary, the unsigned subtraction below
    // would wrap around.
    ASSERT_TRUE(told.err.ends_with(kSummary)) << told.err;
    EXPECT_EQ(quiet.err, told.err.substr(0, told.err.size() - std::strlen(kSummary)));
    EXPECT_NE(quiet.err.find("処理できない形式です。"), std::string::npos);
}

TEST_F(RunCommandTest, AMissingOutputFolderIsRefusedBeforeAnythingIsWritten)
{
    Ok({"new", plan, "--pages", "4"});
    EpsRecipe recipe;
    Ok({"assign", plan, "--page", "1", Eps("x.eps", recipe)});
    const std::string before = ReadFile(plan);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Three ways to have no usable folder: the plan's own setting, a path that does not exist, and
    // a path that is a regular file. The second also passes --save, so the check after the loop
    // shows that a refused run does not save the plan.
    for (const Case& c : {
             // A new plan's folder "c:" is a Windows drive, which names no folder here.
             Case{{"run", plan},
                  "the plan's output folder \"c:\" is a Windows path that no path mapping covers: "
                  "map C:\\ to a folder here"},
             Case{{"run", plan, "--folder", dir.File("nowhere"), "--save"}, "the output folder does not exist"},
             Case{{"run", plan, "--folder", dir.File("x.eps")}, "the output folder does not exist"},
         }) {
        const Outcome o = Foliotag(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.err.starts_with("foliotag: ")) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        // Exactly one line, so no page message and no summary came with the refusal.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    }
    EXPECT_EQ(ReadFile(plan), before);
}

// Outputs that would replace sources stop the run before anything is written: each such page is
// named, and the summary counts them as failed, so that a script reading it never takes the run
// for one that had nothing to do.
TEST_F(RunCommandTest, ARunRefusedForOutputsOverSourcesCountsItsPagesAsFailed)
{
    Ok({"new", plan, "--pages", "4"});
    EpsRecipe recipe;
    Ok({"assign", plan, "--page", "1", Eps("P002.eps", recipe), Eps("P003.eps", recipe), Eps("x.eps", recipe)});
    const std::string before = ReadFile(plan);
    const Outcome o = Foliotag({"run", plan, "--folder", dir.Path(), "--prefix", "P"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("ページ2の出力先がページ1の元ファイルです。何も書き込まずに実行を中止しました。"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("ページ3の出力先がページ2の元ファイルです。"), std::string::npos) << o.err;
    EXPECT_TRUE(o.err.ends_with("foliotag: 0 pages numbered, 0 copied unchanged, 2 failed\n")) << o.err;
    EXPECT_FALSE(fs::exists(dir.File("P001.eps")));
    EXPECT_EQ(ReadFile(dir.File("P002.eps")), BuildEps(recipe).bytes);
    EXPECT_EQ(ReadFile(dir.File("P003.eps")), BuildEps(recipe).bytes);
    EXPECT_EQ(ReadFile(plan), before);
}

TEST_F(RunCommandTest, PagesThatCannotCarryANumberAreShownWithoutOneAndCountedAsCopied)
{
    fs::create_directory(out);
    EpsRecipe grey;
    grey.width = 200;
    grey.height = 150;
    EpsRecipe deep = grey;
    deep.bitsPerChannel = 16;
    EpsRecipe rgb = grey;
    rgb.mode = 3;
    const std::string deepPath = Eps("deep.eps", deep);
    // A header whose data keyword is empty: the stamp could not find where the samples begin.
    std::string bare = BuildEps(grey).bytes;
    const std::string field = "\"beginimage\"";
    const std::size_t at = bare.find(field);
    ASSERT_NE(at, std::string::npos);
    // Takes the keyword out but keeps its quotes, so the field is still there and merely empty.
    // The header becomes ten characters shorter.
    bare.replace(at, field.size(), "\"\"");
    const std::string barePath = dir.File("bare.eps");
    WriteFile(barePath, bare);
    Ok({"new", plan, "--pages", "4"});
    // Given as a, deep, c, bare but assigned in name order: a, bare, c, deep on pages 1 to 4. The
    // indexes below count from 0, so index 1 is page 2, bare.eps, and index 3 is deep.eps.
    Ok({"assign", plan, "--page", "1", Eps("a.eps", grey), deepPath, Eps("c.eps", rgb), barePath});

    const auto shown = nlohmann::json::parse(Foliotag({"show", plan, "--json"}).out);
    const auto& pages = shown.at("pages");
    EXPECT_EQ(pages[0].at("number"), 1);
    // A page that gets a number has no reason key at all, while a refused page keeps its number
    // key with the value null.
    EXPECT_FALSE(pages[0].contains("noNumberReason"));
    const std::pair<std::size_t, std::string> refused[] = {
        {1, "処理できない形式です: データのキーワード: なし（%ImageData:の行にありません）"},
        {2, "処理できない形式です: 色: RGB"},
        {3, "処理できない形式です: ビット数: 16（8ビットのグレイだけ処理できます）"},
    };
    for (const auto& [index, reason] : refused) {
        EXPECT_EQ(pages[index].at("icon"), "rejected") << index;
        EXPECT_EQ(pages[index].at("processable"), false) << index;
        EXPECT_TRUE(pages[index].at("number").is_null()) << index;
        EXPECT_EQ(pages[index].at("noNumberReason"), reason) << index;
    }
    const std::string text = Foliotag({"show", plan}).out;
    EXPECT_NE(text.find("なし（処理できない形式）"), std::string::npos);

    const Outcome run = Foliotag({"run", plan, "--folder", out});
    // Copies made without a number are enough for status 1, even with no failed page.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("foliotag: 1 page numbered, 3 copied unchanged, 0 failed\n"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(out + "/P002.eps"), bare); // the files are assigned in name order
    EXPECT_EQ(ReadFile(out + "/P004.eps"), ReadFile(deepPath));
}

TEST_F(RunCommandTest, APageThatCannotBeStampedKeepsItsEarlierOutputAndCountsAsFailed)
{
    MakePlan();
    // This first run puts a properly numbered P001.eps in place; the check makes sure of that
    // before the source is damaged.
    ASSERT_NE(Foliotag({"run", plan, "--folder", out}).err.find(kSummary), std::string::npos);
    const std::string earlier = ReadFile(out + "/P001.eps");
    // The page's file is cut short: its header, which the run's analysis reads, is whole, but
    // the image runs past the end and cannot carry the number.
    const std::string whole = ReadFile(dir.File("a1.eps"));
    WriteFile(dir.File("a1.eps"), whole.substr(0, whole.size() / 2));
    const Outcome run = Foliotag({"run", plan, "--folder", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ページ1にノンブルを入れられなかったため、出力先のファイルは書き換えていません。"),
              std::string::npos)
        << run.err;
    // Compared with the first run, page 1 has moved from numbered to failed: 4, 1 and 1 become 3,
    // 1 and 2.
    EXPECT_NE(run.err.find("foliotag: 3 pages numbered, 1 copied unchanged, 2 failed\n"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(out + "/P001.eps"), earlier);
}

TEST_F(RunCommandTest, ReadersAnalysingTheSameSourcesMeanwhileNeverCostAPageItsNumber)
{
    fs::create_directory(out);
    EpsRecipe grey;
    grey.width = 400;
    grey.height = 300;
    Ok({"new", plan, "--pages", "40"});
    std::vector<std::string> files;
    // Names p100 to p135 all have the same width, so name order equals number order. From page 3
    // on they fill pages 3 to 38 of the 40.
    for (int i = 0; i < 36; ++i)
        files.push_back(Eps("p" + std::to_string(100 + i) + ".eps", grey));
    std::vector<std::string> assign = {"assign", plan, "--page", "3"};
    assign.insert(assign.end(), files.begin(), files.end());
    Ok(assign);
    // Other programs open the plan, and so analyse every source, the whole time the run works.
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    const std::string scratch = dir.File("readers");
    fs::create_directory(scratch);
    // The reader's index is captured by value because the loop variable changes while the thread
    // starts; the rest is captured by reference and outlives the threads, which are joined below.
    // Each reader has a folder of its own, so the concurrent calls of RunProgram do not share one.
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&, r] {
            const std::string mine = scratch + "/" + std::to_string(r);
            fs::create_directory(mine);
            while (!done)
                RunProgram(FOLIOTAG_CLI, {"show", plan, "--json"}, mine);
        });
    for (int round = 0; round < 8; ++round) {
        const Outcome run = Foliotag({"run", plan, "--folder", out});
        // EXPECT and not ASSERT: returning from here would destroy threads that are still
        // joinable, which ends the whole test program.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "foliotag: 36 pages numbered, 0 copied unchanged, 0 failed\n");
    }
    // Has to come before the joins, or the readers would loop forever. Each one still finishes the
    // command it is in.
    done = true;
    for (auto& reader : readers)
        reader.join();
}

TEST_F(RunCommandTest, BadUsageExitsTwo)
{
    Ok({"new", plan, "--pages", "4"});
    // Status 2 means that the run could not start, as opposed to 1 for pages with a message. Zero
    // jobs is refused rather than taken as a default.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"run"},
                                                 {"run", plan, "--jobs", "0"},
                                                 {"run", plan, "--jobs", "many"},
                                                 {"run", dir.File("none.dai")}}) {
        EXPECT_EQ(Foliotag(args).status, 2) << args.back();
    }
    const Outcome help = Foliotag({"run", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--jobs"), std::string::npos);
}

} // namespace
