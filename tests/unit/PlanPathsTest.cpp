// SPDX-License-Identifier: MIT
// A plan's Windows paths in the document: found through the plan's mappings when it is read,
// looked up again when the mappings change, stored back as read, the reason the list gives for
// one that names no file here, and the form a newly set file is stored in.
#include "plan/PlanPaths.h"
#include "framework/Archive.h"
#include "framework/Cp932.h"
#include "framework/ScriptedHost.h"
#include "numbering/DesktopRun.h"
#include "numbering/Forecast.h"
#include "numbering/RunDialogs.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/PlanBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string Store(CFoliotagDoc& doc)
{
    CArchive archive;
    doc.Serialize(archive);
    return archive.Buffer();
}

class PlanPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.File("jobs/Mag"));
        fs::create_directories(dir.File("out"));
        WriteFile(dir.File("jobs/Mag/P001.EPS"), BuildEps({}).bytes);
        PlanRecipe recipe = NewPlanRecipe(4);
        recipe.folder = "D:\\out";
        recipe.pages[1].first = "C:\\jobs\\mag\\p001.eps";
        recipe.pages[2].first = *Utf8ToCp932("C:\\jobs\\本文\\p002.eps");
        stored = BuildPlan(recipe);
        WriteFile(plan, stored);
    }

    TempDir dir;
    std::string plan = dir.File("plan.dai");
    std::string stored;
    ScriptedHost host;
    std::vector<PathMapping> mappings{{"C:\\jobs", dir.File("jobs"), ""}, {"d:", dir.Path(), ""}};
};

TEST_F(PlanPaths, AnUnmappedPathIsRefusedWithItsReasonAndNeverOpened)
{
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(plan);
    const PageRecord& page = *doc.m_pages[1];
    EXPECT_EQ(page.m_sourcePath, "C:\\jobs\\mag\\p001.eps");
    EXPECT_EQ(page.m_pathNote, "Windows のパスです：C:\\ に対応するフォルダーを設定してください");
    EXPECT_EQ(page.m_widthPixels, -1);
    const PageRow row = DescribeRow(1, page);
    EXPECT_EQ(row.icon, RowIconRejected);
    EXPECT_FALSE(row.processable);
    EXPECT_EQ(
        RejectionReasons(row),
        std::vector<std::string>{"元ファイル名: Windows のパスです：C:\\ に対応するフォルダーを設定してください"});
    EXPECT_EQ(OutputFolderNote(doc.m_outputFolder),
              "出力先フォルダ「D:\\out」は Windows のパスです：D:\\ に対応するフォルダーを設定してください");
    EXPECT_EQ(Store(doc), stored);
}

TEST_F(PlanPaths, MappedPathsAreFoundAndStoredBackAsRead)
{
    CFoliotagDoc doc(host);
    doc.m_pathMappings = mappings;
    doc.OnOpenDocument(plan);
    EXPECT_EQ(doc.m_outputFolder, dir.File("out"));
    EXPECT_EQ(OutputFolderNote(doc.m_outputFolder), "");
    EXPECT_EQ(doc.m_pages[1]->m_sourcePath, dir.File("jobs/Mag/P001.EPS"));
    EXPECT_EQ(doc.m_pages[1]->m_pathNote, "");
    EXPECT_EQ(doc.m_pages[1]->m_widthPixels, 64);
    EXPECT_EQ(doc.m_pages[2]->m_sourcePath, dir.File("jobs/本文/p002.eps")); // missing: as stored below the folder
    EXPECT_EQ(doc.m_pages[2]->m_pathNote, "");
    RefreshRows(doc);
    EXPECT_EQ(doc.m_pages[1]->m_processable, 1);
    EXPECT_EQ(Store(doc), stored);

    // What was changed is stored as it now is; the rest stays as read.
    doc.m_outputFolder = dir.File("elsewhere");
    const OriginalPlan saved = ReadOriginalPlan(Store(doc));
    EXPECT_EQ(saved.folder, dir.File("elsewhere"));
    EXPECT_EQ(saved.pages, ReadOriginalPlan(stored).pages);
}

TEST_F(PlanPaths, NewMappingsAreAppliedToTheOpenPlanButNotToWhatWasEdited)
{
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(plan);
    doc.AssignPaths(3, {dir.File("jobs/Mag/P001.EPS")});
    EXPECT_TRUE(ApplyPathMappings(doc, mappings));
    EXPECT_EQ(doc.m_pages[1]->m_sourcePath, dir.File("jobs/Mag/P001.EPS"));
    EXPECT_EQ(doc.m_pages[1]->m_pathNote, "");
    EXPECT_EQ(doc.m_pages[1]->m_widthPixels, 64);
    EXPECT_EQ(doc.m_outputFolder, dir.File("out"));
    EXPECT_EQ(doc.m_pages[3]->m_sourcePath, dir.File("jobs/Mag/P001.EPS"));
    EXPECT_FALSE(ApplyPathMappings(doc, mappings)); // nothing new

    // Taken away again, the pages say why once more.
    EXPECT_TRUE(ApplyPathMappings(doc, {}));
    EXPECT_EQ(doc.m_pages[1]->m_sourcePath, "C:\\jobs\\mag\\p001.eps");
    EXPECT_NE(doc.m_pages[1]->m_pathNote, "");
    EXPECT_EQ(doc.m_pages[1]->m_widthPixels, -1);
    EXPECT_EQ(doc.m_outputFolder, "D:\\out");
    EXPECT_EQ(doc.m_pages[3]->m_sourcePath, dir.File("jobs/Mag/P001.EPS"));
}

TEST_F(PlanPaths, ANewFileTakesThePlansFormOfPath)
{
    CFoliotagDoc doc(host);
    doc.m_pathMappings = mappings;
    doc.OnOpenDocument(plan);
    WriteFile(dir.File("jobs/Mag/p003.eps"), BuildEps({}).bytes);
    WriteFile(dir.File("jobs/Mag/p004.eps"), BuildEps({}).bytes);
    EXPECT_TRUE(StoresWindowsPaths(doc, 3, 1));
    EXPECT_FALSE(StoresWindowsPaths(doc, 1, 2)); // no other page with a file
    // Two files set at once over the pages that held Windows paths: the plan's other pages decide.
    doc.AssignPaths(2, {dir.File("jobs/Mag/p003.eps"), dir.File("jobs/Mag/p004.eps")});
    const OriginalPlan saved = ReadOriginalPlan(Store(doc));
    EXPECT_EQ(saved.pages[2].first, "C:\\jobs\\Mag\\p003.eps");
    EXPECT_EQ(saved.pages[3].first, "C:\\jobs\\Mag\\p004.eps");
    EXPECT_EQ(doc.m_pages[3]->m_sourcePath, dir.File("jobs/Mag/p004.eps"));

    EXPECT_EQ(StoredFormOfNewPath(mappings, true, dir.File("jobs/x.eps")).bytes, "C:\\jobs\\x.eps");
    EXPECT_EQ(StoredFormOfNewPath(mappings, false, dir.File("jobs/x.eps")), TextAsRead{});
    EXPECT_EQ(StoredFormOfNewPath(mappings, true, "/nowhere/x.eps"), TextAsRead{});
    EXPECT_EQ(StoredFormOfNewPath(mappings, true, dir.File("jobs/😀.eps")), TextAsRead{}); // no Shift-JIS
}

// A plan that holds a Linux path beside its Windows ones is no plan of Windows paths: a file set
// on it is stored as the Linux path it is, even one a mapping could give a Windows form.
TEST_F(PlanPaths, APlanMixingLinuxAndWindowsPathsStoresNewPathsAsLinuxPaths)
{
    CFoliotagDoc doc(host);
    doc.m_pathMappings = mappings;
    doc.OnOpenDocument(plan);
    TempDir other;
    const std::string elsewhere = other.File("elsewhere.eps"); // under no mapping
    WriteFile(elsewhere, BuildEps({}).bytes);
    doc.AssignPaths(3, {elsewhere});
    WriteFile(dir.File("jobs/Mag/p003.eps"), BuildEps({}).bytes);
    EXPECT_FALSE(StoresWindowsPaths(doc, 0, 1));
    doc.AssignPaths(0, {dir.File("jobs/Mag/p003.eps")});
    const OriginalPlan saved = ReadOriginalPlan(Store(doc));
    EXPECT_EQ(saved.pages[0].first, dir.File("jobs/Mag/p003.eps"));
    EXPECT_EQ(saved.pages[1].first, "C:\\jobs\\mag\\p001.eps");
    EXPECT_EQ(saved.pages[3].first, elsewhere);
    EXPECT_EQ(doc.m_pages[0]->m_sourcePath, dir.File("jobs/Mag/p003.eps"));
}

TEST_F(PlanPaths, RunSaysWhyAWindowsFolderAndAWindowsPageAreNotUsed)
{
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(plan);
    // The dialog opens on the plan's own folder, after a message saying why.
    host.dialogs.push_back({{{CRunDlg::kFolderId, dir.File("out")}}, {}, {}, IDOK});
    RunNumbering(doc);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.front(),
              "出力先フォルダ「D:\\out」は Windows のパスです：D:\\ に対応するフォルダーを設定してください");
    EXPECT_EQ(host.records.at(0).openingTexts.at(CRunDlg::kFolderId), dir.Path());
    // Each page whose path names no file here gets the copy's failure with the reason, and nothing is written.
    ASSERT_EQ(host.runMessages.size(), 2u);
    EXPECT_EQ(host.runMessages[0].text,
              "ファイルのコピーに失敗しました。\n 元ファイル＝C:\\jobs\\mag\\p001.eps\n 先ファイル＝" +
                  dir.File("out/P002.eps") + "\nWindows のパスです：C:\\ に対応するフォルダーを設定してください");
    EXPECT_TRUE(fs::is_empty(dir.File("out")));

    // The "c:" of every new plan is no choice and gets no message.
    CFoliotagDoc fresh(host);
    fresh.SetUpPages(4);
    host.messages.clear();
    host.dialogs.push_back({{}, {}, {}, IDCANCEL});
    RunNumbering(fresh);
    EXPECT_TRUE(host.messages.empty());
}

} // namespace
