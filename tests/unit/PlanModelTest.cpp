// SPDX-License-Identifier: MIT
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"

#include <gtest/gtest.h>

namespace {

// Checks the starting state of a plan document and its page records, and how a new plan gets its
// pages. Each document is built on a scripted host whose queued dialog answers stand in for the
// user, so the answers must be queued before OnNewDocument asks for the page count. The tests then
// read the document's public fields and what the host recorded. No state passes between tests, as
// each makes its own host, document or page.
TEST(PlanModel, NewDocumentHasTheDefaults)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    EXPECT_EQ(doc.m_pageCount, 0u);
    for (const auto& slot : doc.m_pages)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(doc.m_outputFolder, "c:");
    EXPECT_EQ(doc.m_filePrefix, "P");
    EXPECT_EQ(doc.m_numbering.m_placementMode, 0);
    // Exact comparison works for these floats because each is a whole number that a float holds
    // without rounding.
    EXPECT_EQ(doc.m_numbering.m_vertY, 87.0f);
    EXPECT_EQ(doc.m_numbering.m_leftX, 15.0f);
    EXPECT_EQ(doc.m_numbering.m_centerX, 50.0f);
    EXPECT_EQ(doc.m_numbering.m_rightX, 85.0f);
    EXPECT_EQ(doc.m_numbering.m_borderPercent, 9.0f);
    EXPECT_EQ(doc.m_numbering.m_pointSize, 140);
    const LogFont& f = doc.m_numbering.m_numberFont;
    EXPECT_EQ(f.lfHeight, -19);
    EXPECT_EQ(f.lfWidth, 0);
    EXPECT_EQ(f.lfEscapement, 0);
    EXPECT_EQ(f.lfOrientation, 0);
    EXPECT_EQ(f.lfWeight, 400);
    EXPECT_EQ(f.lfItalic, 0);
    EXPECT_EQ(f.lfUnderline, 0);
    EXPECT_EQ(f.lfStrikeOut, 0);
    EXPECT_EQ(f.lfCharSet, 128);
    EXPECT_EQ(f.lfOutPrecision, 3);
    EXPECT_EQ(f.lfClipPrecision, 2);
    EXPECT_EQ(f.lfQuality, 1);
    EXPECT_EQ(f.lfPitchAndFamily, 0x31);
    EXPECT_EQ(f.lfFaceName, "ＭＳ ゴシック");
}

TEST(PlanModel, ResetAnalysisKeepsTheStrings)
{
    PageRecord page;
    EXPECT_EQ(page.m_processable, 0);
    EXPECT_EQ(page.m_widthInches, -1.0f);
    EXPECT_EQ(page.m_encoding, -1);
    // Each field gets a value other than its starting one, so a field that the reset skipped would
    // show up: m_dpi goes to 300 and must come back as -1.
    page.m_processable = 1;
    page.m_encoding = 1;
    page.m_dpi = 300;
    page.m_widthInches = 8.0f;
    page.m_padChannels = 1;
    page.m_dataKeyword = "k";
    page.m_sourcePath = "s";
    page.m_comment = "c";
    page.m_creator = "cr";
    page.ResetAnalysis();
    PageRecord fresh;
    fresh.m_dataKeyword = "k";
    fresh.m_sourcePath = "s";
    fresh.m_comment = "c";
    fresh.m_creator = "cr";
    EXPECT_EQ(page.m_processable, fresh.m_processable);
    EXPECT_EQ(page.m_encoding, -1);
    EXPECT_EQ(page.m_dpi, -1);
    EXPECT_EQ(page.m_widthInches, -1.0f);
    EXPECT_EQ(page.m_padChannels, -1);
    EXPECT_EQ(page.m_dataKeyword, "k");
    EXPECT_EQ(page.m_sourcePath, "s");
    EXPECT_EQ(page.m_comment, "c");
    EXPECT_EQ(page.m_creator, "cr");
}

TEST(PlanModel, CoverLabelsGoOnTheFirstAndLastTwoPages)
{
    struct Case {
        unsigned pages;
        std::vector<std::pair<unsigned, std::string>> labels; // 1-based page, comment
    };
    // Four pages leave no gap between the two pairs, five leave page 3 blank, and 36 checks the
    // blank neighbours, pages 3 and 34.
    for (const Case& c : {Case{4, {{1, "表1"}, {2, "表2"}, {3, "表3"}, {4, "表4"}}},
                          Case{5, {{1, "表1"}, {2, "表2"}, {3, ""}, {4, "表3"}, {5, "表4"}}},
                          Case{36, {{1, "表1"}, {2, "表2"}, {3, ""}, {34, ""}, {35, "表3"}, {36, "表4"}}}}) {
        ScriptedHost host;
        host.dialogs.push_back({{{CPageCountDlg::kEditId, std::to_string(c.pages)}}, {}, {}, IDOK});
        CFoliotagDoc doc(host);
        // A fatal check, since the loop below dereferences page slots that stay null when set-up
        // fails.
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(doc.m_pageCount, c.pages);
        EXPECT_FALSE(doc.IsModified());
        // Labels count pages from 1 but slots count from 0, so page 36 is read from slot 35.
        for (const auto& [page, label] : c.labels)
            EXPECT_EQ(doc.m_pages[page - 1]->m_comment, label) << c.pages << " pages, page " << page;
        // The slot just past the last page must stay null, so set-up made no page too many.
        EXPECT_EQ(doc.m_pages[c.pages], nullptr);
    }
}

TEST(PlanModel, PageCountDialogOpensAt36AndRefusesOutOfRange)
{
    ScriptedHost host;
    // The first three answers press OK on refused text and the fourth is accepted. With the
    // four-page case above, this puts both 4 and 999 inside the range.
    host.dialogs = {{{{CPageCountDlg::kEditId, "3"}}, {}, {}, IDOK},
                    {{{CPageCountDlg::kEditId, "1000"}}, {}, {}, IDOK},
                    {{{CPageCountDlg::kEditId, "many"}}, {}, {}, IDOK},
                    {{{CPageCountDlg::kEditId, "999"}}, {}, {}, IDOK}};
    CFoliotagDoc doc(host);
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.m_pageCount, 999u);
    // Four answers but one record: a refused OK leaves the same dialog open, adding a validation
    // message each time, three in all.
    ASSERT_EQ(host.records.size(), 1u);
    EXPECT_EQ(host.records[0].templateId, 130);
    EXPECT_EQ(host.records[0].openingTexts.at(CPageCountDlg::kEditId), "36");
    EXPECT_EQ(host.records[0].validationMessages.size(), 3u);
}

TEST(PlanModel, CancelledPageCountSetsNothingUp)
{
    ScriptedHost host;
    host.dialogs.push_back({{}, {}, {}, IDCANCEL});
    CFoliotagDoc doc(host);
    // Cancelling makes OnNewDocument return false with the document still as constructed: count
    // zero and first slot null.
    EXPECT_FALSE(doc.OnNewDocument());
    EXPECT_EQ(doc.m_pageCount, 0u);
    EXPECT_EQ(doc.m_pages[0], nullptr);
}

} // namespace
