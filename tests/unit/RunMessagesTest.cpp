// SPDX-License-Identifier: MIT
// What a run tells the person at the screen: each message with the reason the page list gave,
// the way out of one box per page, the count on the bar, the folder the run dialog offers.
#include "numbering/RunMessages.h"
#include "framework/CException.h"
#include "framework/ScriptedHost.h"
#include "numbering/DesktopRun.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "numbering/RunDialogs.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Mode 3 is the value the tests expect to be reported as RGB and encoding 2 the one reported as
// ASCII. The defaults give a page that is numbered without any message.
EpsRecipe Page(int mode = 1, int encoding = 1)
{
    EpsRecipe recipe;
    recipe.width = 80;
    recipe.height = 60;
    recipe.mode = mode;
    recipe.encoding = encoding;
    return recipe;
}

// The button stays at the script's default, which the callers rely on to close the dialog with OK.
// The texts are keyed by control id.
ScriptedHost::DialogScript Ok(std::map<int, std::string> texts = {})
{
    ScriptedHost::DialogScript script;
    script.texts = std::move(texts);
    return script;
}

// Member order matters: out is built from dir, and doc holds on to host, so each has to be
// declared after the one it needs.
class RunMessages : public ::testing::Test {
protected:
    TempDir dir;
    std::string out = dir.File("out");
    ScriptedHost host;
    CFoliotagDoc doc{host};

    void SetUp() override
    {
        fs::create_directory(out);
        // Eight pages mean rows 0 to 7, so page numbers have one digit throughout, which Output
        // relies on.
        doc.SetUpPages(8);
    }

    // Rows count from 0 and file names from 1, so row 4 writes p5.eps. The file is written before
    // the row is assigned and refreshed, because the reason shown in a message comes from what the
    // row knows about its file.
    std::string Put(int row, const EpsRecipe& recipe)
    {
        const std::string path = dir.File("p" + std::to_string(row + 1) + ".eps");
        WriteFile(path, BuildEps(recipe).bytes);
        doc.AssignPaths(row, {path});
        RefreshRows(doc);
        return path;
    }

    // Takes the page number, not the row. The fixed "P00" fits pages 1 to 9 only; a larger plan
    // would need real padding to three digits.
    std::string Output(int page) const { return out + "/P00" + std::to_string(page) + ".eps"; }
};

TEST_F(RunMessages, ANotProcessablePageCarriesThePageListsReason)
{
    // Rows 1 and 4 are pages 2 and 5. Both carry a file that can only be copied, each for a
    // different reason, so a mixed-up reason would show.
    const std::string rgb = Put(1, Page(3));
    const std::string ascii = Put(4, Page(1, 2));
    host.dialogs.push_back(Ok({{CRunDlg::kFolderId, out}}));
    RunNumbering(doc);
    ASSERT_EQ(host.runMessages.size(), 2u);
    EXPECT_EQ(host.runMessages[0].page, 2);
    EXPECT_EQ(host.runMessages[0].file, rgb);
    EXPECT_EQ(host.runMessages[0].text, run_messages::NotProcessable(rgb, Output(2)));
    EXPECT_EQ(host.runMessages[0].reason, "色: RGB");
    EXPECT_EQ(host.runMessages[1].page, 5);
    EXPECT_EQ(host.runMessages[1].reason, "エンコード: ASCII");
    // The box shows the text as it stands and the reason on its own line.
    EXPECT_EQ(PageMessageBoxText(host.runMessages[1]),
              run_messages::NotProcessable(ascii, Output(5)) + "\n 理由＝エンコード: ASCII");
    // The texts themselves are those of every run, and no list is shown unless asked for.
    EXPECT_EQ(host.messages, (std::vector<std::string>{run_messages::NotProcessable(rgb, Output(2)),
                                                       run_messages::NotProcessable(ascii, Output(5))}));
    EXPECT_TRUE(host.messageLists.empty());
}

TEST_F(RunMessages, ShowRestTogetherStopsTheBoxesAndListsEveryMessageAtTheEnd)
{
    Put(0, Page());
    // Rows 1, 3, 5 and 7 become pages 2, 4, 6 and 8, the sequence 2 * i + 2 checked below. Row 0
    // can be numbered and must not appear in the list.
    for (int row : {1, 3, 5, 7})
        Put(row, Page(3));
    host.dialogs.push_back(Ok({{CRunDlg::kFolderId, out}}));
    // One answer is used for each box, in order. The second answer ends the boxes, so the messages
    // of pages 6 and 8 appear in the list alone.
    host.runMessageAnswers = {MessageAnswer::Ok, MessageAnswer::ShowRestTogether};
    RunNumbering(doc);
    // Two boxes: the first closed with OK, the second with the way out.
    EXPECT_EQ(host.runMessages.size(), 2u);
    ASSERT_EQ(host.messageLists.size(), 1u);
    const auto& list = host.messageLists.front();
    // The list holds all four messages, including the two already shown in boxes, so the person
    // can read the whole run in one place.
    ASSERT_EQ(list.size(), 4u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].page, static_cast<int>(2 * i + 2));
        EXPECT_EQ(list[i].reason, "色: RGB");
    }
    // Every page was still copied.
    for (int page : {1, 2, 4, 6, 8})
        EXPECT_TRUE(fs::exists(Output(page))) << page;
}

TEST_F(RunMessages, TheListAsTextHasOneLinePerMessage)
{
    // Tabs separate the columns and line breaks separate the messages, so neither may survive
    // inside a field. Each becomes one space: the break before " 二行目" joins the space already
    // there and gives two, and the tab in the path gives "b c.eps". An empty reason still leaves
    // its tab, which keeps four columns on the line.
    const std::vector<PageMessage> list{
        {3, "/in/a.eps", "一行目\n 二行目", "色: RGB"},
        {12, "/in/b\tc.eps", "コピー失敗", ""},
    };
    EXPECT_EQ(PageMessagesText(list), "ページ\tファイル\tメッセージ\t理由\n"
                                      "3\t/in/a.eps\t一行目  二行目\t色: RGB\n"
                                      "12\t/in/b c.eps\tコピー失敗\t\n");
}

TEST_F(RunMessages, TheBarCountsThePagesWithAFile)
{
    // Three of the eight pages have a file, so the total on the bar is 3 and the empty pages
    // neither add to it nor cause an update.
    for (int row : {0, 2, 6})
        Put(row, Page());
    host.dialogs.push_back(Ok({{CRunDlg::kFolderId, out}}));
    RunNumbering(doc);
    ASSERT_EQ(host.modelessUpdates.size(), 3u);
    EXPECT_EQ(host.modelessUpdates[0].at(CProgressDlg::kProgressId), "1 / 3");
    EXPECT_EQ(host.modelessUpdates[1].at(CProgressDlg::kProgressId), "2 / 3");
    EXPECT_EQ(host.modelessUpdates[2].at(CProgressDlg::kProgressId), "3 / 3");
}

TEST_F(RunMessages, TheRunDialogOffersAFolderThatExistsHereAndKeepsTheStoredOne)
{
    struct Case {
        std::string stored;
        std::string planPath;
        std::string offered;
    };
    // HOME may be unset, and a string must not be built from a null pointer. In that case the
    // expected offer is the empty text.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::vector<Case> cases{
        {"c:", "", home},                                       // a new plan: the home folder
        {"c:", dir.File("plan.dai"), dir.Path()},               // a saved plan: its own folder
        {out, dir.File("plan.dai"), out},                       // a folder that exists: itself
        {dir.File("gone"), "", home},                           // a folder that went
        {dir.File("p1.eps"), dir.File("plan.dai"), dir.Path()}, // a file, not a folder
    };
    // This also creates p1.eps, which the last case needs as an existing path that is a file and
    // not a folder.
    Put(0, Page());
    for (const Case& c : cases) {
        doc.m_outputFolder = c.stored;
        doc.SetPathName(c.planPath);
        // Cleared directly before the run, so a set flag afterwards can only come from the run
        // itself.
        doc.SetModifiedFlag(false);
        host.dialogs.push_back([] {
            ScriptedHost::DialogScript cancel;
            cancel.button = IDCANCEL;
            return cancel;
        }());
        RunNumbering(doc);
        // The host's records pile up over the cases, so the last one belongs to the current case.
        EXPECT_EQ(host.records.back().openingTexts.at(CRunDlg::kFolderId), c.offered) << c.stored;
        EXPECT_EQ(doc.m_outputFolder, c.stored); // nothing stored on Cancel
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST_F(RunMessages, TheFolderBrowserStartsAtTheFolderInTheField)
{
    host.dialogs.push_back(Ok());
    host.dialogs.front().texts[CRunDlg::kFolderId] = out;
    // Browse is pressed after the text has been typed and before the dialog closes, so the browser
    // has to start from the typed folder and not from the dialog's initial empty one.
    host.dialogs.front().pressBefore = {CRunDlg::kBrowseId};
    // An empty optional stands for a folder browser that was cancelled.
    host.folders.push_back(std::nullopt);
    CRunDlg dialog;
    host.DoModal(dialog);
    ASSERT_EQ(host.folderStarts.size(), 1u);
    EXPECT_EQ(host.folderStarts[0], out);
    EXPECT_EQ(dialog.m_folder, out); // cancelled: the field kept its text
}

TEST_F(RunMessages, AssigningPastTheLastPageSaysHowManyFilesWereLeftOut)
{
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(dir.File("f" + std::to_string(i) + ".eps"));
        WriteFile(files.back(), BuildEps(Page()).bytes);
    }
    host.fileDialogs.push_back(files);
    // Starting at row 5 of eight rows, files 0, 1 and 2 go to rows 5, 6 and 7. The other two have
    // no page left, and the message must give that count.
    EXPECT_EQ(doc.AssignSourceFiles(5), EditResult::Changed);
    EXPECT_EQ(doc.m_pages[7]->m_sourcePath, files[2]);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find(" 2 個のファイル"), std::string::npos) << host.messages[0];
    // All of them fit: no message.
    host.fileDialogs.push_back(files);
    EXPECT_EQ(doc.AssignSourceFiles(0), EditResult::Changed);
    EXPECT_EQ(host.messages.size(), 1u);
    // AssignPaths returns the number of files left out: from row 4 there is room for four of the
    // five.
    EXPECT_EQ(doc.AssignPaths(4, files), 1u);
}

TEST(DialogFocus, EveryDialogStartsInItsFirstInputField)
{
    ScriptedHost host;
    CRunDlg run;
    EXPECT_EQ(run.InitialFocus(), CRunDlg::kFolderId);
    CProgressDlg progress; // no field: the first tab stop
    EXPECT_EQ(progress.InitialFocus(), 0);
}

} // namespace

namespace {

// A failure carries two texts: Text() is for the desktop program and what() for the command line.
// Each case checks that the Japanese one is used and that no English slips into it.
TEST(PlanErrorsInJapanese, OpenAndSaveFailuresHaveTheDesktopProgramsWords)
{
    TempDir dir;
    ScriptedHost host;
    struct Case {
        std::string what;
        std::function<void(CFoliotagDoc&)> act;
        std::string japanese;
        std::string english;
    };
    const std::string eps = dir.File("page.eps");
    WriteFile(eps, BuildEps(EpsRecipe{}).bytes);
    const std::string cut = dir.File("cut.dai");
    // The literal is split because a hex escape takes in every hex digit after it, so an unbroken
    // "\x031.0" would swallow the 1. The file ends after these four bytes.
    WriteFile(cut, std::string("\x03"
                               "1.0",
                               4));
    const std::vector<Case> cases{
        {"an EPS file opened as a plan", [&](CFoliotagDoc& d) { d.OnOpenDocument(eps); }, "台割ファイル",
         "not a valid plan file"},
        {"a plan cut short", [&](CFoliotagDoc& d) { d.OnOpenDocument(cut); }, "途中で切れている", "ends early"},
        {"a plan that is not there", [&](CFoliotagDoc& d) { d.OnOpenDocument(dir.File("none.dai")); },
         "ファイルのオープンに失敗しました。", "opening failed"},
        {"a save into a folder that is not there",
         [&](CFoliotagDoc& d) {
             d.SetUpPages(4);
             d.OnSaveDocument(dir.File("none/plan.dai"));
         },
         "コード＝2", "failed"},
        {"a comment that Shift-JIS cannot hold",
         [&](CFoliotagDoc& d) {
             d.SetUpPages(4);
             // Index 2 is page 3, the number the message has to name. The emoji has no Shift-JIS
             // code.
             d.m_pages[2]->m_comment = "😀";
             d.OnSaveDocument(dir.File("plan.dai"));
         },
         "ページ 3 のコメントに台割ファイルに保存できない", "cannot store"},
    };
    for (const Case& c : cases) {
        // Each case gets its own document, so a failed open leaves nothing behind for the next
        // one.
        CFoliotagDoc doc(host);
        try {
            c.act(doc);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const CException& error) {
            EXPECT_NE(error.Text().find(c.japanese), std::string::npos) << c.what << ": " << error.Text();
            EXPECT_EQ(error.Text().find(c.english), std::string::npos) << c.what << ": " << error.Text();
            EXPECT_NE(std::string(error.what()).find(c.english), std::string::npos) << c.what; // the CLI's words
        }
    }
}

} // namespace
