// SPDX-License-Identifier: MIT
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"

#include <gtest/gtest.h>

namespace {

// Exercises the edits made on single rows of a plan: assigning source files, editing a comment and
// clearing. Plan pairs a scripted host with a document of the given size whose modified flag is
// clear, so a test queues the dialog answers, calls the edit with a zero-based row, and checks the
// returned EditResult, the page records and the flag. AssignPaths is also called directly, to test
// the sort without a file dialog.
struct Plan {
    // Comes before doc, which is constructed from it.
    ScriptedHost host;
    CFoliotagDoc doc{host};
    explicit Plan(unsigned pages)
    {
        doc.SetUpPages(pages);
        doc.SetModifiedFlag(false); // as after New
    }
};

// Plain byte order: capital B (0x42) precedes a (0x61), and a10 precedes a2 because 1 is less than
// 2 at the first difference. Digits are not compared as numbers.
TEST(PlanEditing, AssignSortsInByteOrderAndFillsFromTheRow)
{
    Plan plan(36);
    plan.host.fileDialogs.push_back(std::vector<std::string>{"/d/b.eps", "/d/a10.eps", "/d/a2.eps", "/d/B.eps"});
    EXPECT_EQ(plan.doc.AssignSourceFiles(0), EditResult::Changed);
    EXPECT_TRUE(plan.doc.IsModified());
    EXPECT_EQ(plan.doc.m_pages[0]->m_sourcePath, "/d/B.eps");
    EXPECT_EQ(plan.doc.m_pages[1]->m_sourcePath, "/d/a10.eps");
    EXPECT_EQ(plan.doc.m_pages[2]->m_sourcePath, "/d/a2.eps");
    EXPECT_EQ(plan.doc.m_pages[3]->m_sourcePath, "/d/b.eps");
    EXPECT_EQ(plan.doc.m_pages[0]->m_comment, "表1"); // a cover keeps its label
    // The host also keeps the options each file dialog was opened with, so the request itself can
    // be checked.
    ASSERT_EQ(plan.host.fileDialogRequests.size(), 1u);
    const FileDialogOptions& request = plan.host.fileDialogRequests[0];
    EXPECT_TRUE(request.open);
    EXPECT_TRUE(request.allowMultiSelect);
    EXPECT_EQ(request.filter, "EPS Files|*.eps||");
    EXPECT_EQ(request.selectionBufferBytes, 8192u);
}

// Sorting the UTF-8 bytes would give another order: 本 and 目 would precede 表, whose Shift-JIS lead
// byte 95 is below their 96. In the last case ～ and 〜 have the same Shift-JIS code, so they
// compare equal and keep the order in which they were chosen.
TEST(PlanEditing, JapaneseNamesSortByTheirShiftJisBytes)
{
    struct Case {
        std::vector<std::string> chosen;
        std::vector<std::string> pages;
    };
    for (const Case& c : {
             Case{{"/d/目次.eps", "/d/本文.eps", "/d/表紙.eps"}, {"/d/表紙.eps", "/d/本文.eps", "/d/目次.eps"}},
             Case{{"/d/あ.eps", "/d/ア.eps", "/d/ｱ.eps"}, {"/d/あ.eps", "/d/ア.eps", "/d/ｱ.eps"}},
             Case{{"/d/p1～4.eps", "/d/p1〜4.eps", "/d/p1-4.eps"}, {"/d/p1-4.eps", "/d/p1～4.eps", "/d/p1〜4.eps"}},
         }) {
        Plan plan(8);
        plan.doc.AssignPaths(0, c.chosen);
        for (std::size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(plan.doc.m_pages[i]->m_sourcePath, c.pages[i]) << c.chosen[0] << " page " << i + 1;
    }
}

// Sorting comes before the cut. Five files go to rows 6 and 7 of an 8-page plan, so the two lowest
// names, 1 and 2, are kept and 3, 4 and 5 are dropped, whatever order they were chosen in.
TEST(PlanEditing, FilesBeyondTheLastPageAreDropped)
{
    Plan plan(8);
    plan.host.fileDialogs.push_back(std::vector<std::string>{"5", "4", "3", "2", "1"});
    EXPECT_EQ(plan.doc.AssignSourceFiles(6), EditResult::Changed);
    EXPECT_EQ(plan.doc.m_pages[6]->m_sourcePath, "1");
    EXPECT_EQ(plan.doc.m_pages[7]->m_sourcePath, "2");
    EXPECT_EQ(plan.doc.m_pages[5]->m_sourcePath, "");
    EXPECT_TRUE(plan.doc.IsModified());
}

TEST(PlanEditing, CancelledAssignmentChangesNothing)
{
    Plan plan(4);
    // An empty optional is the file dialog closed with Cancel.
    plan.host.fileDialogs.push_back(std::nullopt);
    EXPECT_EQ(plan.doc.AssignSourceFiles(0), EditResult::Cancelled);
    EXPECT_FALSE(plan.doc.IsModified());
    EXPECT_EQ(plan.doc.m_pages[0]->m_sourcePath, "");
}

TEST(PlanEditing, CommentOkAlwaysMarksModifiedAndCancelNever)
{
    Plan plan(4);
    plan.host.dialogs.push_back({{}, {}, {}, IDCANCEL});
    EXPECT_EQ(plan.doc.EditComment(1), EditResult::Cancelled);
    EXPECT_FALSE(plan.doc.IsModified());
    // The dialog opens with the row's current comment, here the cover label that SetUpPages gave
    // row 1.
    EXPECT_EQ(plan.host.records.back().openingTexts.at(CCommentDlg::kEditId), "表2");

    // No text is typed, so the comment stays the same, yet OK still counts as a change; nothing
    // compares old with new.
    plan.host.dialogs.push_back({{}, {}, {}, IDOK});
    EXPECT_EQ(plan.doc.EditComment(1), EditResult::Changed);
    EXPECT_TRUE(plan.doc.IsModified());
    EXPECT_EQ(plan.doc.m_pages[1]->m_comment, "表2");

    // An empty text is a valid comment and replaces the old one.
    plan.host.dialogs.push_back({{{CCommentDlg::kEditId, ""}}, {}, {}, IDOK});
    EXPECT_EQ(plan.doc.EditComment(1), EditResult::Changed);
    EXPECT_EQ(plan.doc.m_pages[1]->m_comment, "");
    EXPECT_EQ(CCommentDlg().InitialFocus(), CCommentDlg::kEditId);
}

TEST(PlanEditing, ClearEmptiesTheTextsAndKeepsTheAnalysis)
{
    Plan plan(4);
    // A reference to the document's own record, so the checks after ClearRow see what it did.
    PageRecord& page = *plan.doc.m_pages[0];
    page.m_sourcePath = "/x.eps";
    page.m_creator = "Photoshop";
    page.m_processable = 1;
    page.m_dpi = 300;
    page.m_dataKeyword = "beginimage";
    EXPECT_EQ(plan.doc.ClearRow(0), EditResult::Changed);
    EXPECT_TRUE(plan.doc.IsModified());
    EXPECT_EQ(page.m_comment, "");
    EXPECT_EQ(page.m_sourcePath, "");
    // The creator goes with the comment and the path, while the fields below outlive them.
    EXPECT_EQ(page.m_creator, "");
    EXPECT_EQ(page.m_processable, 1);
    EXPECT_EQ(page.m_dpi, 300);
    EXPECT_EQ(page.m_dataKeyword, "beginimage");
}

} // namespace
