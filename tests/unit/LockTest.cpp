// SPDX-License-Identifier: MIT
// Two Foliotag processes on one file: while one holds it (analysing, stamping or copying),
// the other fails at once and cleanly — an undetermined page for the analysis, the open
// message for the stamp, the copy-failure message for Run — and no file is half written.
// The holder is a real second process.

#include "framework/ExclusiveFile.h"
#include "framework/ScriptedHost.h"
#include "framework/SystemReason.h"
#include "numbering/DesktopRun.h"
#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/OtherProcessHolder.h"
#include "support/ShortTurnWait.h"
#include "support/StampAndTell.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string OpenMessage(const std::string& path, int code)
{
    return "ファイルオープンに失敗しました。\nファイル名=" + path + "\nコード＝" + std::to_string(code);
}

struct Plan {
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};
    std::string source = dir.File("page.eps");
    std::string bytes = BuildEps({}).bytes;

    Plan()
    {
        WriteFile(source, bytes);
        doc.SetUpPages(4);
        doc.m_pages[0]->m_sourcePath = source;
        // The question before outputs already there are replaced has tests of its own.
        doc.m_replaceOutputsWithoutAsking = true;
    }
};

TEST(Lock, AnalysisOfAFileAnotherProcessHoldsGivesAnUndeterminedPage)
{
    Plan plan;
    PageRecord& page = *plan.doc.m_pages[0];
    plan.doc.AnalysePage(0);
    ASSERT_EQ(page.m_widthPixels, 64);
    {
        OtherProcessHolder other(plan.source, false);
        ASSERT_TRUE(other.Held());
        plan.doc.AnalysePage(0); // returns at once: the lock is never waited for
        EXPECT_EQ(page.m_widthPixels, -1);
        EXPECT_EQ(page.m_dpi, -1);
        EXPECT_EQ(page.m_colorKind, -1);
        EXPECT_EQ(page.m_newlineKind, -1);
        EXPECT_EQ(page.m_creator, "Adobe Photoshop Version 7.0"); // the texts stay as they were
        EXPECT_EQ(page.m_dataKeyword, "beginimage");
        EXPECT_FALSE(RefreshRows(plan.doc).front().processable);
        EXPECT_TRUE(plan.host.messages.empty());
    }
    plan.doc.AnalysePage(0);
    EXPECT_EQ(page.m_widthPixels, 64);
    EXPECT_EQ(ReadFile(plan.source), plan.bytes);
}

TEST(Lock, StampOfACopyAnotherProcessHoldsGetsTheOpenMessageAndChangesNothing)
{
    Plan plan;
    plan.doc.AnalysePage(0);
    const std::string copy = plan.dir.File("P001.eps");
    WriteFile(copy, plan.bytes);
    {
        OtherProcessHolder other(copy, true);
        ASSERT_TRUE(other.Held());
        StampNumber(plan.doc, 0, copy);
        EXPECT_EQ(plan.host.messages, std::vector<std::string>{OpenMessage(copy, EWOULDBLOCK)});
        EXPECT_EQ(ReadFile(copy), plan.bytes);
    }
    plan.host.messages.clear();
    StampNumber(plan.doc, 0, copy);
    EXPECT_TRUE(plan.host.messages.empty());
    EXPECT_NE(ReadFile(copy), plan.bytes);
}

// Run into a folder where another Foliotag is stamping the same output: replacing that file
// under the other's view would crash it or mix the two copies, so this copy fails instead.
TEST(Lock, RunDoesNotReplaceAnOutputAnotherProcessIsStamping)
{
    const ShortTurnWait wait;
    Plan plan;
    plan.doc.m_pages[1]->m_sourcePath = plan.source;
    plan.doc.AnalysePage(0);
    plan.doc.AnalysePage(1);
    RefreshRows(plan.doc);
    const std::string out = plan.dir.File("out");
    std::filesystem::create_directory(out);
    const std::string stampedElsewhere = out + "/P001.eps";
    const std::string theirs = "another run's copy, being stamped";
    WriteFile(stampedElsewhere, theirs);
    {
        OtherProcessHolder other(stampedElsewhere, true);
        ASSERT_TRUE(other.Held());
        plan.host.dialogs.push_back({{{1000, out}, {1003, "P"}}, {}, {}, IDOK});
        RunNumbering(plan.doc);
        EXPECT_EQ(ReadFile(stampedElsewhere), theirs);
    }
    ASSERT_EQ(plan.host.messages.size(), 1u);
    EXPECT_EQ(plan.host.messages[0], "ファイルのコピーに失敗しました。\n 元ファイル＝" + plan.source +
                                         "\n 先ファイル＝" + stampedElsewhere + " コード＝" +
                                         std::to_string(EWOULDBLOCK) + "\n 理由＝" + SystemReason(EWOULDBLOCK));
    // The run went on: page 2 was copied and stamped.
    const std::string second = ReadFile(out + "/P002.eps");
    EXPECT_EQ(second.size(), plan.bytes.size());
    EXPECT_NE(second, plan.bytes);
}

TEST(Lock, RunDoesNotCopyASourceAnotherProcessHolds)
{
    const ShortTurnWait wait;
    Plan plan;
    plan.doc.AnalysePage(0);
    RefreshRows(plan.doc);
    const std::string out = plan.dir.File("out");
    std::filesystem::create_directory(out);
    {
        OtherProcessHolder other(plan.source, true);
        ASSERT_TRUE(other.Held());
        plan.host.dialogs.push_back({{{1000, out}, {1003, "P"}}, {}, {}, IDOK});
        RunNumbering(plan.doc);
    }
    EXPECT_EQ(plan.host.messages,
              std::vector<std::string>{"ファイルのコピーに失敗しました。\n 元ファイル＝" + plan.source +
                                       "\n 先ファイル＝" + out + "/P001.eps コード＝" + std::to_string(EWOULDBLOCK) +
                                       "\n 理由＝" + SystemReason(EWOULDBLOCK)});
    EXPECT_FALSE(std::filesystem::exists(out + "/P001.eps"));
    EXPECT_EQ(ReadFile(plan.source), plan.bytes);
}

} // namespace
