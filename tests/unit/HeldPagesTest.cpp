// SPDX-License-Identifier: MIT
// Files another program holds: the analysis reads beside other readers, a run sets a held page
// aside and goes on with the pages after it, and the run's waits end with its lock-wait budget.
#include "eps/AnalyseEps.h"
#include "framework/FileLock.h"
#include "numbering/Run.h"
#include "numbering/RunMessages.h"
#include "support/OtherProcessHolder.h"
#include "support/RunPlanTest.h"
#include "support/ShortTurnWait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Lets other go once ready() (the run has gone on past the page other holds).
std::jthread ReleaseWhen(OtherProcessHolder& other, std::function<bool()> ready)
{
    return std::jthread([&other, ready = std::move(ready)](std::stop_token stop) {
        for (int i = 0; i < 6000 && !stop.stop_requested() && !ready(); ++i)
            std::this_thread::sleep_for(10ms);
        other.Release();
    });
}

TEST(HeldFiles, TheAnalysisReadsBesideReadersAndWaitsOnlyForAWriter)
{
    TempDir dir;
    const std::string path = dir.File("page.eps");
    WriteFile(path, BuildEps({}).bytes);
    const ShortTurnWait wait;
    PageRecord alone;
    AnalyseEpsFile(path, alone);
    ASSERT_GT(alone.m_widthPixels, 0);
    struct Case {
        Sharing other;
        int readError;
    };
    for (const Case& c : {Case{Sharing::Readers, 0}, Case{Sharing::None, EWOULDBLOCK}}) {
        SCOPED_TRACE(c.readError);
        OtherProcessHolder other(path, false, c.other);
        ASSERT_TRUE(other.Held());
        PageRecord page;
        AnalyseEpsFile(path, page);
        EXPECT_EQ(page.m_readError, c.readError);
        EXPECT_EQ(page.m_widthPixels, c.readError == 0 ? alone.m_widthPixels : -1);
    }
}

class HeldPages : public RunPlanTest {
protected:
    std::vector<std::string> sources;

    void SetUp() override
    {
        SetUpPlan(8);
        for (int row = 0; row < 8; ++row) {
            EpsRecipe recipe;
            recipe.width = 100 + 10 * row;
            sources.push_back(Source(row, recipe));
        }
        ASSERT_TRUE(PrepareRun(doc).empty());
    }

    std::vector<PageOutcome> Run(unsigned jobs)
    {
        std::vector<PageOutcome> pages;
        NumberPages(doc, jobs, [&](int, const PageOutcome& page) { pages.push_back(page); });
        return pages;
    }
};

// The first page's source is held until the run has published the last page: with one job as
// with several, the run does not wait for it in its place, and numbers it once it is let go.
TEST_F(HeldPages, AHeldPageIsSetAsideWhileTheRunGoesOnAndNumberedOnceLetGo)
{
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        OtherProcessHolder other(sources[0], false);
        ASSERT_TRUE(other.Held());
        const std::jthread release = ReleaseWhen(other, [&] { return std::filesystem::exists(Output(8)); });
        const std::vector<PageOutcome> pages = Run(jobs);
        ASSERT_EQ(pages.size(), 8u);
        for (int row = 0; row < 8; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(pages[row].row, row); // in page order
            EXPECT_EQ(pages[row].result, PageResult::Numbered);
            EXPECT_TRUE(ReadFile(Output(row + 1)) == Stamped(row, sources[row]));
        }
    }
}

// Once the budget is spent, a page still held fails at once with the reason, also one that is
// let go soon after, and its output stays as it was; the others are numbered.
TEST_F(HeldPages, ASpentBudgetFailsEveryHeldPageWithItsReason)
{
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        for (int page = 1; page <= 8; ++page)
            WriteFile(Output(page), "an earlier output");
        OtherProcessHolder first(sources[0], false), fifth(sources[4], true);
        ASSERT_TRUE(first.Held());
        ASSERT_TRUE(fifth.Held());
        const std::jthread release = ReleaseWhen(first, [&] {
            std::error_code error;
            return std::filesystem::file_size(Output(8), error) != std::string("an earlier output").size();
        });
        const LockWaitBudget budget(0ms);
        const std::vector<PageOutcome> pages = Run(jobs);
        ASSERT_EQ(pages.size(), 8u);
        for (int row = 0; row < 8; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(pages[row].row, row);
            if (row == 0 || row == 4) {
                EXPECT_EQ(pages[row].result, PageResult::Failed);
                EXPECT_EQ(pages[row].messages, std::vector<std::string>{run_messages::CopyFailed(
                                                   sources[row], Output(row + 1), EWOULDBLOCK)});
                EXPECT_EQ(ReadFile(Output(row + 1)), "an earlier output");
            } else {
                EXPECT_EQ(pages[row].result, PageResult::Numbered);
                EXPECT_TRUE(ReadFile(Output(row + 1)) == Stamped(row, sources[row]));
            }
        }
        EXPECT_EQ(OutputNames().size(), 8u); // no private copy left
    }
}

// A page whose source another program held through the whole analysis is read again by the run
// once it has the file: let go during the run, it comes out as a run of the page never held
// makes it (numbered, copied unchanged when its format is refused, failed with the reason when
// its image is cut short); held for good, it fails with the reason once the budget is spent, its
// output left as it was.
TEST_F(HeldPages, APageHeldThroughTheAnalysisIsJudgedByWhatTheRunReads)
{
    EpsRecipe jpeg;
    jpeg.encoding = 3;
    struct Case {
        const char* name;
        EpsRecipe recipe;
        bool letGo;
        PageResult expected;
        bool cutShort = false; // the page's bytes end inside its image
    };
    for (const Case& c :
         {Case{"grey", {}, true, PageResult::Numbered}, Case{"jpeg", jpeg, true, PageResult::CopiedUnnumbered},
          Case{"held for good", {}, false, PageResult::Failed},
          Case{"cut short", {}, true, PageResult::Failed, true}}) {
        for (unsigned jobs : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
            std::filesystem::remove_all(out);
            std::filesystem::create_directory(out);
            Source(0, c.recipe, sources[0]);
            if (c.cutShort) {
                const std::string bytes = ReadFile(sources[0]);
                WriteFile(sources[0], bytes.substr(0, bytes.size() - 100));
                Assign(0, sources[0]);
            }
            ASSERT_TRUE(PrepareRun(doc).empty());
            const PageOutcome neverHeld = Run(jobs).at(0);
            const bool neverHeldWrote = std::filesystem::exists(Output(1));
            const std::string neverHeldOutput = neverHeldWrote ? ReadFile(Output(1)) : std::string();
            ASSERT_EQ(neverHeld.result, c.letGo ? c.expected : PageResult::Numbered);
            std::filesystem::remove_all(out);
            std::filesystem::create_directory(out);

            OtherProcessHolder other(sources[0], false);
            ASSERT_TRUE(other.Held());
            {
                const ShortTurnWait wait;
                doc.AnalysePages({0});
            }
            ASSERT_EQ(doc.m_pages[0]->m_readError, EWOULDBLOCK);
            ASSERT_TRUE(PrepareRun(doc).empty());
            std::jthread release;
            std::optional<LockWaitBudget> budget;
            if (c.letGo)
                release = ReleaseWhen(other, [&] { return std::filesystem::exists(Output(8)); });
            else
                budget.emplace(0ms);
            const std::vector<PageOutcome> pages = Run(jobs);
            ASSERT_EQ(pages.size(), 8u);
            EXPECT_EQ(pages[0].result, c.expected);
            if (c.letGo) {
                EXPECT_EQ(pages[0].messages, neverHeld.messages);
                EXPECT_EQ(pages[0].reason, neverHeld.reason);
                ASSERT_EQ(std::filesystem::exists(Output(1)), neverHeldWrote);
                EXPECT_TRUE(!neverHeldWrote || ReadFile(Output(1)) == neverHeldOutput);
            } else {
                EXPECT_EQ(pages[0].messages,
                          std::vector<std::string>{run_messages::CopyFailed(sources[0], Output(1), EWOULDBLOCK)});
                EXPECT_FALSE(std::filesystem::exists(Output(1)));
            }
            // The plan's record stays as the analysis left it.
            EXPECT_EQ(doc.m_pages[0]->m_readError, EWOULDBLOCK);
            for (int row = 1; row < 8; ++row)
                EXPECT_EQ(pages[row].result, PageResult::Numbered) << row;
        }
    }
}

} // namespace
