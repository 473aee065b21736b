// SPDX-License-Identifier: MIT
// Names that a plan stores as the same CP932 bytes (〜 and ～ share 81 60): assigning one while
// the other exists is refused, and a stored path that matches both is refused on its row and by
// Run rather than guessed.
#include "framework/Archive.h"
#include "framework/CException.h"
#include "framework/ScriptedHost.h"
#include "numbering/Run.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/PlanBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// As UTF-8 these are two different names, so both files can sit in one folder. Only the plan's
// CP932 form merges them. With both on disk a stored path is ambiguous; with one alone it is not.
constexpr const char* kWaveDash = "x〜1.eps";       // U+301C, stored as 81 60
constexpr const char* kFullwidthTilde = "x～1.eps"; // U+FF5E, what 81 60 reads back as

TEST(TwinNames, AssigningAFileWithATwinOnDiskIsRefusedNamingBothAndNothingChanges)
{
    // Either twin may be the one chosen, since the clash lies in the stored bytes and not in which
    // of the two was picked.
    for (const char* chosen : {kWaveDash, kFullwidthTilde}) {
        TempDir dir;
        WriteFile(dir.File(kWaveDash), BuildEps(EpsRecipe{}).bytes);
        WriteFile(dir.File(kFullwidthTilde), BuildEps(EpsRecipe{}).bytes);
        WriteFile(dir.File("y.eps"), BuildEps(EpsRecipe{}).bytes);
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(8);
        // Cleared after the page set-up, so that a set flag below could only come from the
        // assignment.
        doc.SetModifiedFlag(false);
        // y.eps has no twin and comes first, so it would go to page 2 and the chosen twin to page
        // 3. Both pages staying empty shows that one bad name refuses the whole list.
        EXPECT_EQ(doc.AssignChosenFiles(2, {dir.File("y.eps"), dir.File(chosen)}), EditResult::Cancelled);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_TRUE(doc.m_pages[2]->m_sourcePath.empty());
        EXPECT_TRUE(doc.m_pages[3]->m_sourcePath.empty());
        ASSERT_EQ(host.messages.size(), 1u);
        for (const char* name : {kWaveDash, kFullwidthTilde})
            EXPECT_NE(host.messages[0].find(dir.File(name)), std::string::npos) << host.messages[0];
        EXPECT_NE(host.messages[0].find("名前に変えて"), std::string::npos) << host.messages[0];

        // AssignPaths reports the same clash by throwing instead of through the host. The text
        // names the wave dash file first whichever twin was passed, so one expected string serves
        // both passes.
        try {
            doc.AssignPaths(2, {dir.File(chosen)});
            ADD_FAILURE() << "assigned";
        } catch (const CException& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(dir.File(kWaveDash) + " and " + dir.File(kFullwidthTilde)), std::string::npos) << what;
            EXPECT_NE(what.find("rename"), std::string::npos) << what;
        }
    }
}

// The stored bytes read back as the fullwidth tilde, a name that is not on disk here. Loading
// still has to arrive at the wave dash file, and without leaving a note, because only one file
// fits.
TEST(TwinNames, AFileWithoutATwinIsAssignedAndFoundAgainAfterAReload)
{
    TempDir dir;
    WriteFile(dir.File(kWaveDash), BuildEps(EpsRecipe{}).bytes);
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    EXPECT_EQ(doc.AssignChosenFiles(1, {dir.File(kWaveDash)}), EditResult::Changed);
    CArchive out;
    doc.Serialize(out);
    CFoliotagDoc loaded(host);
    CArchive in(out.Buffer(), "plan.dai");
    loaded.Serialize(in);
    EXPECT_EQ(loaded.m_pages[1]->m_sourcePath, dir.File(kWaveDash));
    EXPECT_TRUE(loaded.m_pages[1]->m_pathNote.empty()) << loaded.m_pages[1]->m_pathNote;
}

TEST(TwinNames, AStoredPathMatchingTwoFilesIsRefusedOnItsRowAndByRun)
{
    TempDir dir;
    WriteFile(dir.File(kWaveDash), BuildEps(EpsRecipe{}).bytes);
    WriteFile(dir.File(kFullwidthTilde), BuildEps(EpsRecipe{}).bytes);
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);
    PlanRecipe recipe = NewPlanRecipe(4);
    recipe.folder = out;
    // Raw CP932 bytes stand in the recipe because assigning either name would be refused while
    // both files exist. The literal is split since a hex escape takes in every hex digit after it:
    // unsplit, the 1 would join \x60.
    recipe.pages[1].first = dir.File("x\x81\x60"
                                     "1.eps");
    ScriptedHost host;
    CFoliotagDoc doc(host);
    // Kept in a variable because the same plan is read twice: now, and again after the rename.
    const std::string bytes = BuildPlan(recipe);
    CArchive in(bytes, "plan.dai");
    doc.Serialize(in);

    const PageRecord& page = *doc.m_pages[1];
    for (const char* name : {kWaveDash, kFullwidthTilde})
        EXPECT_NE(page.m_pathNote.find(dir.File(name)), std::string::npos) << page.m_pathNote;
    const PageRow row = DescribeRow(1, page);
    EXPECT_FALSE(row.processable);
    EXPECT_NE(row.pathRefusal.find(dir.File(kWaveDash)), std::string::npos) << row.pathRefusal;

    // The run is prepared and the page numbered despite the refused row, to show that the refusal
    // holds there too: the page fails with a message and the output folder stays empty.
    PrepareRun(doc);
    const PageOutcome outcome = NumberPage(doc, 1);
    EXPECT_EQ(outcome.result, PageResult::Failed);
    ASSERT_FALSE(outcome.messages.empty());
    EXPECT_NE(outcome.messages[0].find(dir.File(kFullwidthTilde)), std::string::npos) << outcome.messages[0];
    EXPECT_TRUE(std::filesystem::is_empty(out));

    // With one of them renamed the page names the other, and the note is gone.
    std::filesystem::rename(dir.File(kWaveDash), dir.File("x-1.eps"));
    // A new document reads the unchanged bytes, so the different result comes from the folder's
    // contents alone.
    CFoliotagDoc again(host);
    CArchive reread(bytes, "plan.dai");
    again.Serialize(reread);
    EXPECT_EQ(again.m_pages[1]->m_sourcePath, dir.File(kFullwidthTilde));
    EXPECT_TRUE(again.m_pages[1]->m_pathNote.empty()) << again.m_pages[1]->m_pathNote;
}

} // namespace
