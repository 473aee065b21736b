// SPDX-License-Identifier: MIT
// Run: the run dialog, the output names, the copy-and-stamp loop with its progress dialog and
// messages, and the same pages numbered on several threads.
#include "framework/ScriptedHost.h"
#include "framework/SystemReason.h"
#include "numbering/DesktopRun.h"
#include "numbering/Run.h"
#include "numbering/RunDialogs.h"
#include "numbering/RunMessages.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/InChild.h"
#include "support/RunPlanTest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The colour mode stays at the recipe's default, which can be numbered. Tests pass different sizes
// where they need pages whose bytes differ.
EpsRecipe Grey(int width = 120, int height = 90)
{
    EpsRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    return recipe;
}

// Only the mode differs from Grey, so a page that is merely copied can be put down to its colour.
EpsRecipe Rgb()
{
    EpsRecipe recipe = Grey();
    recipe.mode = 3;
    return recipe;
}

// Texts are keyed by control id: 1000 is the folder and 1003 the prefix. The ids in pressBefore,
// such as 1002 for Browse, are pressed before the closing button.
ScriptedHost::DialogScript Script(std::map<int, std::string> texts, std::vector<int> pressBefore = {},
                                  int button = IDOK)
{
    ScriptedHost::DialogScript script;
    script.texts = std::move(texts);
    script.pressBefore = std::move(pressBefore);
    script.button = button;
    return script;
}

// Every test starts with a twelve-page plan whose pages have no files yet. The host keeps its
// messages, questions and dialog records for the whole test, so a test with several runs has to
// clear them or compare with the running total.
class RunTest : public RunPlanTest {
protected:
    void SetUp() override { SetUpPlan(12); }
};

// ---- names and dialogs ----

TEST(RunNames, TheOutputNameIsFolderSlashPrefixAndThreeDigits)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    // The largest row tested is 998, and its number 999 is the last one that fits three digits.
    doc.SetUpPages(999);
    struct Case {
        const char* folder;
        const char* prefix;
        int row;
        const char* path;
    };
    // The folder and the prefix are joined exactly as they stand. A trailing slash is kept and
    // gives a double one, an empty folder gives a path at the root, and an empty prefix leaves the
    // digits alone. The number is the row plus one, so row 35 gives 036.
    for (const Case c :
         {Case{"c:", "P", 0, "c:/P001.eps"}, Case{"c:", "P", 35, "c:/P036.eps"}, Case{"c:", "P", 998, "c:/P999.eps"},
          Case{"/d/out/", "P", 0, "/d/out//P001.eps"}, Case{"/d/out", "", 0, "/d/out/001.eps"},
          Case{"", "P", 0, "/P001.eps"}, Case{"/出力", "頁", 9, "/出力/頁010.eps"}}) {
        doc.m_outputFolder = c.folder;
        doc.m_filePrefix = c.prefix;
        EXPECT_EQ(OutputPath(doc, c.row), c.path);
    }
}

TEST(RunDialogs, TheTemplatesHoldTheirControlsInTabOrder)
{
    CRunDlg run;
    EXPECT_EQ(run.Template().id, 134);
    EXPECT_EQ(run.Template().caption, "実行");
    EXPECT_EQ(run.Template().width, 187);
    EXPECT_EQ(run.Template().height, 93);
    std::vector<int> ids;
    for (const auto& control : run.Template().controls)
        ids.push_back(control.id);
    // The order of this list is the tab order. Both labels share IDC_STATIC, so Find cannot tell
    // them apart and the checks below reach them by index.
    EXPECT_EQ(ids, (std::vector<int>{IDOK, IDCANCEL, 1000, IDC_STATIC, 1002, IDC_STATIC, 1003}));
    EXPECT_EQ(run.Template().Find(1002)->text, "参照");
    EXPECT_EQ(run.Template().Find(IDOK)->kind, ControlKind::DefPushButton);
    EXPECT_EQ(run.Template().controls[3].text, "出力先フォルダ名");
    EXPECT_EQ(run.Template().controls[5].text, "ファイル名プレフィックス");
    EXPECT_TRUE(run.m_folder.empty() && run.m_prefix.empty());

    CProgressDlg progress;
    EXPECT_EQ(progress.Template().id, 140);
    EXPECT_EQ(progress.Template().caption, "処理中…");
    EXPECT_EQ(progress.Template().Find(1009)->kind, ControlKind::SunkenStatic);
    EXPECT_EQ(progress.Template().Find(1010)->kind, ControlKind::SunkenStatic);
    EXPECT_EQ(progress.Template().Find(1011)->kind, ControlKind::ProgressBar);
    EXPECT_EQ(progress.Template().controls[2].text, "↓");
    // One button, which stops the run.
    int buttons = 0;
    // Both button kinds are counted, so a second button of either kind would break the expectation
    // that Cancel is the only one.
    for (const auto& control : progress.Template().controls)
        buttons += control.kind == ControlKind::PushButton || control.kind == ControlKind::DefPushButton ? 1 : 0;
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(progress.Template().Find(IDCANCEL)->text, "キャンセル");
    EXPECT_EQ(progress.Template().controls.back().id, IDCANCEL);
}

TEST_F(RunTest, CancelStoresNothingCopiesNothingAndLeavesTheFlag)
{
    // The plan has a page that could be numbered, so the empty output folder below shows that
    // Cancel stopped the run and not that there was nothing to do.
    Source(0, Grey());
    doc.SetModifiedFlag(false);
    // The typed texts differ from the stored ones, so storing them in spite of Cancel would be
    // noticed.
    host.dialogs.push_back(Script({{1000, "/elsewhere"}, {1003, "Q"}}, {}, IDCANCEL));
    RunNumbering(doc);
    ASSERT_EQ(host.records.size(), 1u);
    EXPECT_EQ(host.records[0].templateId, 134);
    EXPECT_EQ(host.records[0].openingTexts.at(1000), out);
    EXPECT_EQ(host.records[0].openingTexts.at(1003), "P");
    EXPECT_EQ(doc.m_outputFolder, out);
    EXPECT_EQ(doc.m_filePrefix, "P");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(OutputNames().empty());
    EXPECT_EQ(host.modelessCreated, 0);
}

TEST_F(RunTest, OkStoresTheTextsAsTypedRunsAndMarksThePlanModified)
{
    const std::string source = Source(0, Grey());
    const std::string other = dir.File("other");
    fs::create_directory(other);
    doc.SetModifiedFlag(false);
    host.dialogs.push_back(Script({{1000, other}, {1003, "頁"}}));
    RunNumbering(doc);
    EXPECT_EQ(doc.m_outputFolder, other);
    EXPECT_EQ(doc.m_filePrefix, "頁");
    EXPECT_TRUE(doc.IsModified());
    // The new folder and prefix must be stored before the loop builds its output names, otherwise
    // this file would be in the old folder under the old prefix.
    EXPECT_EQ(ReadFile(other + "/頁001.eps"), Stamped(0, source));

    // OK without a change runs and leaves the plan as it was.
    doc.SetModifiedFlag(false);
    // An empty script types nothing and closes with the default button, so the dialog returns the
    // texts it opened with.
    host.dialogs.push_back({});
    RunNumbering(doc);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_outputFolder, other);
    // One summary for each of the two runs: the unchanged second one was carried out too.
    EXPECT_EQ(host.informed.size(), 2u);
}

TEST_F(RunTest, OutputsAlreadyThereAreReplacedOnlyOnYesAndDontAskAgainHolds)
{
    const std::string source = Source(0, Grey());
    Source(1, Grey());
    // The question appears only while this flag is off.
    doc.m_replaceOutputsWithoutAsking = false;
    WriteFile(out + "/P001.eps", "old");
    WriteFile(out + "/P002.eps", "old");
    EXPECT_EQ(ExistingOutputs(doc), 2u);
    // No: nothing written, no summary.
    RunSummary summary = NumberAllPages(doc);
    // No answer was queued, and the host then replies No. The last runs below depend on this as
    // well.
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_NE(host.questions[0].find("すでに 2 個あります。置き換えますか？"), std::string::npos);
    EXPECT_NE(host.questions[0].find(out), std::string::npos);
    EXPECT_EQ(summary.end, RunEnd::Cancelled);
    EXPECT_EQ(ReadFile(out + "/P001.eps"), "old");
    EXPECT_TRUE(host.informed.empty());
    // The question comes before the progress dialog, so a No leaves no dialog to take down.
    EXPECT_EQ(host.modelessCreated, 0);
    // Yes: replaced; this host has no check box, so the next run asks again.
    host.answers.push_back(true);
    summary = NumberAllPages(doc);
    EXPECT_EQ(summary.numbered, 2u);
    EXPECT_EQ(ReadFile(out + "/P001.eps"), Stamped(0, source));
    // Yes holds for one run and must not set the flag in the plan.
    EXPECT_FALSE(doc.m_replaceOutputsWithoutAsking);
    NumberAllPages(doc);
    // Three runs have asked so far: one answered No, one Yes, and one that found the answers used
    // up. Setting the flag keeps the count at three.
    EXPECT_EQ(host.questions.size(), 3u);
    // Said once for the plan, never asked again.
    doc.m_replaceOutputsWithoutAsking = true;
    NumberAllPages(doc);
    EXPECT_EQ(host.questions.size(), 3u);
}

TEST_F(RunTest, TheSummaryCountsEveryEnd)
{
    RunSummary finished;
    finished.numbered = 38;
    finished.copiedUnnumbered = 2;
    EXPECT_EQ(RunSummaryText(finished),
              "実行が終わりました。\n ノンブルを入れたページ＝38\n そのままコピーしたページ＝2\n"
              " 失敗したページ＝0\n キャンセルしたページ＝0");
    // One failed page is enough to change the headline, although the run still counts as finished
    // and not as cancelled.
    finished.failed = 1;
    EXPECT_TRUE(RunSummaryText(finished).starts_with("実行が終わりました。失敗したページがあります。\n"));
    RunSummary cancelled;
    cancelled.end = RunEnd::Cancelled;
    cancelled.numbered = 3;
    cancelled.cancelled = 7;
    EXPECT_TRUE(RunSummaryText(cancelled).starts_with("実行をキャンセルしました。"));
    EXPECT_TRUE(RunSummaryText(cancelled).ends_with(" ノンブルを入れたページ＝3\n そのままコピーしたページ＝0\n"
                                                    " 失敗したページ＝0\n キャンセルしたページ＝7"));
    RunSummary refused;
    refused.end = RunEnd::Refused;
    refused.refused = 2;
    // A refused run wrote nothing, so its text gives only the number of clashing pages and leaves
    // out the four page counts.
    EXPECT_EQ(RunSummaryText(refused), "何も書き込まずに実行を中止しました（出力先が重なるページ＝2）。");
}

TEST_F(RunTest, CancelKeepsThePublishedPagesAndSumsUp)
{
    std::vector<std::string> sources;
    for (int row = 0; row < 6; ++row)
        sources.push_back(Source(row, Grey()));
    // Cancel before the first page: nothing is written, every page is counted cancelled.
    host.cancelAtUpdate = 0;
    RunSummary summary = NumberAllPages(doc);
    EXPECT_EQ(summary.end, RunEnd::Cancelled);
    // Six of the twelve pages have a file. Pages without one are not counted as cancelled.
    EXPECT_EQ(summary.cancelled, 6u);
    EXPECT_TRUE(OutputNames().empty());
    ASSERT_EQ(host.informed.size(), 1u);
    EXPECT_EQ(host.informed[0], RunSummaryText(summary));
    host.informed.clear();

    // Cancel after two pages were reported: the workers may have published more meanwhile, and
    // the summary counts exactly what is there.
    host.cancelAtUpdate = 2;
    host.modelessUpdates.clear();
    summary = NumberAllPages(doc);
    EXPECT_GE(summary.numbered, 2u);
    EXPECT_EQ(summary.numbered + summary.cancelled, 6u);
    // The workers may have finished all six pages before the cancel takes hold. Then nothing is
    // left to cancel, and the run has to end as finished, with 6 numbered and 0 cancelled.
    EXPECT_EQ(summary.end == RunEnd::Cancelled, summary.cancelled > 0);
    // What is reported published is there, with its number; nothing else is.
    EXPECT_EQ(OutputNames().size(), summary.numbered);
    // Which pages got through depends on thread timing, so every row is looked up and only the
    // files found are compared.
    for (int row = 0; row < 6; ++row)
        if (fs::exists(OutputPath(doc, row))) {
            EXPECT_EQ(ReadFile(OutputPath(doc, row)), Stamped(row, sources[static_cast<std::size_t>(row)]));
        }
    ASSERT_EQ(host.informed.size(), 1u);
    EXPECT_EQ(host.informed[0], RunSummaryText(summary));
    // One dialog for each of the two runs, taken down again even when the run is cancelled before
    // its first page.
    EXPECT_EQ(host.modelessCreated, 2);
    EXPECT_EQ(host.modelessDestroyed, 2);
}

TEST_F(RunTest, BrowsePutsTheChosenFolderIntoTheEditAtOnce)
{
    const std::string chosen = dir.File("chosen");
    fs::create_directory(chosen);
    host.folders.push_back(chosen);
    // Browse is pressed and then OK, with no text typed, so the stored folder can only have come
    // from the browser by way of the edit.
    host.dialogs.push_back(Script({}, {1002}));
    RunNumbering(doc);
    ASSERT_EQ(host.folderTitles.size(), 1u);
    EXPECT_EQ(host.folderTitles[0], "出力先を指定して下さい");
    EXPECT_EQ(doc.m_outputFolder, chosen);
    EXPECT_EQ(doc.m_filePrefix, "P"); // the prefix is not touched

    // A cancelled browser leaves the edit as it was.
    host.folders.push_back(std::nullopt);
    // The folder is typed first and the browser then cancelled. The plan holds the chosen folder
    // from the first run, so finding out stored proves that the typed text survived.
    host.dialogs.push_back(Script({{1000, out}}, {1002}));
    RunNumbering(doc);
    EXPECT_EQ(doc.m_outputFolder, out);
}

TEST_F(RunTest, OnBrowseSetsTheMemberAndTheControl)
{
    CRunDlg dialog;
    dialog.m_folder = "/before";
    // Stands in for the dialog's controls, so the handler can be called without running the
    // dialog.
    ControlTexts controls;
    controls.SetText(1000, "/before");
    host.folders.push_back("/after");
    // Goes through the command dispatch, which must lead id 1002 to the browse handler; the second
    // call below uses that handler directly.
    dialog.OnCommand(1002, controls, host);
    EXPECT_EQ(dialog.m_folder, "/after");
    // The member and the edit have to change together, because the edit is what the person sees
    // and the member is what the caller reads.
    EXPECT_EQ(controls.GetText(1000), "/after");
    host.folders.push_back(std::nullopt);
    dialog.OnBrowse(controls, host);
    EXPECT_EQ(dialog.m_folder, "/after");
}

// ---- the loop ----

TEST_F(RunTest, PagesWithoutAFileAreSkippedAndTheOthersKeepTheirNumbers)
{
    // The two pages differ in size, so outputs that were swapped would not match.
    const std::string first = Source(0, Grey());
    const std::string third = Source(2, Grey(150, 100));
    NumberAllPages(doc);
    EXPECT_TRUE(host.messages.empty());
    // Row 1 has no file, and its number is not given to the next page: row 2 still becomes P003.
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"P001.eps", "P003.eps"}));
    EXPECT_EQ(ReadFile(Output(1)), Stamped(0, first));
    EXPECT_EQ(ReadFile(Output(3)), Stamped(2, third));
    // Guards against a comparison that would also pass if the page had been copied without its
    // number.
    EXPECT_NE(ReadFile(Output(1)), ReadFile(first));
    EXPECT_EQ(ReadFile(first), BuildEps(Grey()).bytes); // the source is never changed

    // The progress dialog: created once, shown both paths before each copy, destroyed once.
    EXPECT_EQ(host.modelessCreated, 1);
    EXPECT_EQ(host.modelessDestroyed, 1);
    ASSERT_EQ(host.modelessUpdates.size(), 2u);
    EXPECT_EQ(host.modelessUpdates[0].at(1009), first);
    EXPECT_EQ(host.modelessUpdates[0].at(1010), Output(1));
    EXPECT_EQ(host.modelessUpdates[1].at(1009), third);
    EXPECT_EQ(host.modelessUpdates[1].at(1010), Output(3));
}

TEST_F(RunTest, APlanWithoutFilesShowsTheProgressDialogAndWritesNothing)
{
    NumberAllPages(doc);
    // The dialog is created and destroyed even when no page has a file; only its updates are
    // missing.
    EXPECT_EQ(host.modelessCreated, 1);
    EXPECT_EQ(host.modelessDestroyed, 1);
    EXPECT_TRUE(host.modelessUpdates.empty());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(OutputNames().empty());
}

TEST_F(RunTest, APageThatCannotBeNumberedIsCopiedWithTheMessage)
{
    const std::string rgb = Source(1, Rgb());
    NumberAllPages(doc);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "処理できない形式です。コピーだけ行いました。\n 元ファイル＝" + rgb + "\n 先ファイル＝" + Output(2));
    // The copy has to match the source byte for byte, since nothing may be stamped into a page
    // that cannot be numbered.
    EXPECT_EQ(ReadFile(Output(2)), ReadFile(rgb));
}

TEST_F(RunTest, EveryFailedCopyGetsItsMessageAndTheRunGoesOn)
{
    const std::string a = Source(0, Grey());
    const std::string b = Source(1, Grey());
    // Assigned without creating the file, so this page fails in any folder.
    Assign(2, dir.File("missing.eps"));
    const std::string d = Source(3, Grey());
    doc.m_outputFolder = dir.File("no-such-folder");
    NumberAllPages(doc);
    // Each of the four pages fails on its own, and none of them ends the loop.
    ASSERT_EQ(host.messages.size(), 4u);
    const std::string folder = doc.m_outputFolder;
    EXPECT_EQ(host.messages[0], "ファイルのコピーに失敗しました。\n 元ファイル＝" + a + "\n 先ファイル＝" + folder +
                                    "/P001.eps コード＝2\n 理由＝" + SystemReason(ENOENT));
    // The last message belongs to row 3, which shows that the messages follow page order and that
    // the missing source before it stopped nothing.
    EXPECT_EQ(host.messages[3], "ファイルのコピーに失敗しました。\n 元ファイル＝" + d + "\n 先ファイル＝" + folder +
                                    "/P004.eps コード＝2\n 理由＝" + SystemReason(ENOENT));

    // A missing source in an existing folder fails alone.
    host.messages.clear();
    doc.m_outputFolder = out;
    NumberAllPages(doc);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "ファイルのコピーに失敗しました。\n 元ファイル＝" + dir.File("missing.eps") +
                                    "\n 先ファイル＝" + Output(3) + " コード＝2\n 理由＝" + SystemReason(ENOENT));
    // P003 is absent: a page whose source is missing leaves no empty or partial file behind.
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"P001.eps", "P002.eps", "P004.eps"}));
}

TEST_F(RunTest, AnExistingOutputIsReplacedUnlessItIsReadOnly)
{
    const std::string source = Source(0, Grey());
    Source(1, Grey());
    WriteFile(Output(1), "an older run");
    WriteFile(Output(2), "kept");
    // An assertion, because without the read-only bits the rest of the test would show nothing.
    ASSERT_EQ(::chmod(Output(2).c_str(), 0444), 0);
    NumberAllPages(doc);
    EXPECT_EQ(ReadFile(Output(1)), Stamped(0, source));
    // Only the page with the read-only output fails. Its source was not made read-only; the next
    // test locks the source as well and expects such an output to be replaced, so a change to this
    // rule has to satisfy both tests.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "ファイルのコピーに失敗しました。\n 元ファイル＝" + dir.File("source2.eps") +
                                    "\n 先ファイル＝" + Output(2) + " コード＝13\n 理由＝" + SystemReason(EACCES));
    EXPECT_EQ(ReadFile(Output(2)), "kept");
}

// A read-only source (an archive share, files a client sent locked) is numbered: the private
// copy stays writable until it is published with the source's bits, and a later run replaces
// that read-only output; as root and as a user, for whom the bits hold.
TEST_F(RunTest, AReadOnlySourceIsNumberedIntoAReadOnlyOutputThatALaterRunReplaces)
{
    const std::string source = Source(0, Grey());
    ASSERT_EQ(::chmod(source.c_str(), 0444), 0);
    WriteFile(Output(1), "an older run");
    fs::permissions(dir.Path(), fs::perms(0777));
    // Creating, replacing and removing files needs write permission on the folder, and the child
    // process below does all three after giving up its privileges.
    fs::permissions(out, fs::perms(0777));
    // Returns the first problem as text, or an empty string when all is well, so the same steps
    // can run here and through InChild and be compared in the same way.
    const auto runTwice = [&]() -> std::string {
        // The first run must start without an output, including on the second call, which finds
        // the read-only one left by the first.
        fs::remove(Output(1));
        doc.m_numbering.m_numberOffset = 0;
        NumberAllPages(doc);
        if (!host.messages.empty())
            return "first run: " + host.messages.front();
        if (ReadFile(Output(1)) != Stamped(0, source))
            return "the first output is not the numbered page";
        if (fs::status(Output(1)).permissions() != fs::perms(0444))
            return "the output does not have the source's bits";
        // A different offset changes the expected stamp. With the same number, an old output left
        // in place would look like a replaced one.
        doc.m_numbering.m_numberOffset = 4;
        NumberAllPages(doc);
        if (!host.messages.empty())
            return "second run: " + host.messages.front();
        if (ReadFile(Output(1)) != Stamped(0, source))
            return "the second run did not replace the read-only output";
        return ReadFile(source) == BuildEps(Grey()).bytes ? std::string() : std::string("the source changed");
    };
    EXPECT_EQ(runTwice(), "");
    // Messages left over from the call above would be reported as a failure of the child's first
    // run.
    host.messages.clear();
    EXPECT_EQ(InChild([&]() -> std::string {
                  // Privileges are dropped before any page is written, as root would pass over the
                  // permission bits. If that fails, the reason is returned instead of running a
                  // test that proves nothing.
                  if (std::string dropped = DropPrivileges(); !dropped.empty())
                      return dropped;
                  return runTwice();
              }),
              "");
}

TEST_F(RunTest, ASourceThatIsItsOwnOutputIsRefusedAndKept)
{
    const std::string source = Source(0, Grey());
    doc.m_outputFolder = dir.Path();
    // The source gets the very name that row 0 will be given in this folder, so both paths are the
    // same file.
    fs::rename(source, dir.File("P001.eps"));
    Assign(0, dir.File("P001.eps"));
    // Read before the run, so the last check shows that the refusal came before anything was
    // written to the source.
    const std::string before = ReadFile(dir.File("P001.eps"));
    NumberAllPages(doc);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "ページ1の出力先がページ1の元ファイルです。何も書き込まずに実行を中止しました。\n"
                                " 先ファイル＝" +
                                    dir.File("P001.eps") +
                                    "\n出力先フォルダかファイル名プレフィックスを変えて下さい。");
    EXPECT_EQ(ReadFile(dir.File("P001.eps")), before);
}

// ---- on several threads ----

TEST_F(RunTest, PagesNumberedAtOnceGiveTheFilesAndMessagesOfARunInOrder)
{
    doc.SetUpPages(40);
    doc.m_outputFolder = out;
    for (int row = 0; row < 40; ++row) {
        // Skips rows 3, 10, 17, 24, 31 and 38. This test comes first, so row 24 gets no RGB page
        // and row 10 no missing file, although each also meets a later condition.
        if (row % 7 == 3)
            continue; // no file
        // With the skipped rows gone, this leaves seven RGB pages, which are copied with a
        // message, and the next branch leaves rows 21 and 32 with a missing file. The two kinds of
        // message are spread among the numbered pages, so a wrong order would show.
        if (row % 5 == 4)
            Source(row, Rgb());
        else if (row % 11 == 10)
            Assign(row, dir.File("missing.eps"));
        else
            Source(row, Grey(100 + row, 80 + row));
    }
    NumberAllPages(doc);
    const std::vector<std::string> serialMessages = host.messages;
    std::map<std::string, std::string> serialFiles;
    // The contents are kept in memory because the folder is emptied before each comparison; a file
    // left from an earlier run could otherwise pass for a new one.
    for (const auto& name : OutputNames())
        serialFiles[name] = ReadFile(out + "/" + name);
    fs::remove_all(out);
    fs::create_directory(out);

    // The last value is larger than the number of pages, so some workers find nothing to do.
    for (unsigned jobs : {2u, 8u, 64u}) {
        std::vector<std::string> messages;
        std::vector<int> order;
        // The callback fills both vectors without a lock, so it must not be called from two
        // threads at once. It also has to be called in row order, however the pages finish.
        NumberPages(doc, jobs, [&](int row, const PageOutcome& outcome) {
            order.push_back(row);
            messages.insert(messages.end(), outcome.messages.begin(), outcome.messages.end());
        });
        EXPECT_EQ(messages, serialMessages) << jobs;
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        std::map<std::string, std::string> files;
        for (const auto& name : OutputNames())
            files[name] = ReadFile(out + "/" + name);
        // Compared inside EXPECT_TRUE so that a mismatch does not print the contents of whole
        // pages.
        EXPECT_TRUE(files == serialFiles) << jobs;
        fs::remove_all(out);
        fs::create_directory(out);
    }
    EXPECT_EQ(serialFiles.size(), 40u - 6u - 2u); // 6 pages without a file, 2 with a missing one
}

TEST_F(RunTest, APageReadingAnotherPagesOutputRunsAfterIt)
{
    // Page 2's source is page 1's output, which does not exist yet: in order, page 2 copies
    // the numbered page 1 and numbers it again.
    Source(0, Grey(200, 150));
    // The path is assigned while page 1's output does not exist, so the row has nothing to learn
    // about its file.
    Assign(1, Output(1));
    doc.m_pages[1]->m_sourcePath = Output(1);
    std::vector<PageOutcome> outcomes;
    // With eight jobs both pages could start together, so the order has to come from page 2's
    // source being page 1's output.
    NumberPages(doc, 8, [&](int, const PageOutcome& outcome) { outcomes.push_back(outcome); });
    // Page 2 was analysed while its file was missing: nothing says whether it can carry its
    // number, so its copy, made after page 1 was written, is not published without one.
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].result, PageResult::Numbered);
    EXPECT_EQ(outcomes[1].result, PageResult::Failed);
    // The first message still gives ENOENT although the file exists by now: it reports what was
    // found when the page was analysed, not its state after page 1 was written.
    EXPECT_EQ(outcomes[1].messages, (std::vector<std::string>{run_messages::Unreadable(Output(1), ENOENT),
                                                              run_messages::LeftAsItWas(1, Output(2), 0)}));
    EXPECT_FALSE(fs::exists(Output(2)));
}

} // namespace
