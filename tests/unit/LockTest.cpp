// SPDX-License-Identifier: MIT
// Two Foliotag processes on one file: while one holds it (analysing, stamping or copying),
// the other fails at once and cleanly — an undetermined page for the analysis, the open
// message for the stamp, the copy-failure message for Run — and no file is half written.
// The holder is a real second process.

#include "framework/ExclusiveFile.h"
#include "framework/ScriptedHost.h"
#include "framework/SystemReason.h"
#include "numbering/DesktopRun.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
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

// A child process that opens a file as Foliotag does (exclusively) and holds it
// until released or destroyed.
class Holder {
public:
    Holder(const std::string& path, bool writable)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::alarm(60);
            ExclusiveFile file;
            const char held = file.Open(path, writable) ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(2);
            char done = 0;
            if (::read(m_release[0], &done, 1) < 0)
                ::_exit(2);
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        m_held = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~Holder() { Release(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool Held() const { return m_held; }

    void Release()
    {
        if (m_pid <= 0)
            return;
        const char done = 'x';
        if (::write(m_release[1], &done, 1) != 1)
            ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_release[0]);
        ::close(m_release[1]);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    bool m_held = false;
};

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
    }
};

TEST(Lock, AnalysisOfAFileAnotherProcessHoldsGivesAnUndeterminedPage)
{
    Plan plan;
    PageRecord& page = *plan.doc.m_pages[0];
    plan.doc.AnalysePage(0);
    ASSERT_EQ(page.m_widthPixels, 64);
    {
        Holder other(plan.source, false);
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
        Holder other(copy, true);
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
        Holder other(stampedElsewhere, true);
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
        Holder other(plan.source, true);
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
