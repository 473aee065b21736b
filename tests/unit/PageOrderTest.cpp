// SPDX-License-Identifier: MIT
// A run publishes its pages in page order: stopped at any moment, between any page's preparation
// and its turn or at any report, on one thread or several, the folder holds the outputs of the
// pages up to one, each whole, and none after it; the summary names the first page not written.
#include "numbering/Run.h"
#include "support/RunPlanTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 24;

class PageOrder : public RunPlanTest {
protected:
    void SetUp() override
    {
        SetUpPlan(kPages);
        for (int row = 0; row < kPages; ++row) {
            // Page 6 has no file, which the run skips in its place; page 10 is RGB, copied as it is.
            if (row == 5)
                continue;
            EpsRecipe recipe;
            // Pages of different sizes, so that the workers finish them out of order.
            recipe.width = 60 + (row * 137) % 400;
            recipe.height = 50 + (row * 53) % 300;
            recipe.mode = row == 9 ? 3 : 1;
            Source(row, recipe);
        }
        ASSERT_TRUE(PrepareRun(doc).empty());
        // What a whole run writes, one page after the other.
        NumberPages(doc, 1, RunControl{});
        for (const std::string& name : OutputNames())
            written[name] = ReadFile(out + "/" + name);
        ASSERT_EQ(written.size(), static_cast<std::size_t>(kPages - 1));
        Empty();
    }

    void Empty()
    {
        for (const std::string& name : OutputNames())
            fs::remove(out + "/" + name);
    }

    std::map<std::string, std::string> written;
};

enum class StopAt { Report, Prepared };

TEST_F(PageOrder, AStopAtAnyMomentLeavesThePagesBeforeItAndNoneAfter)
{
    const std::vector<int> rows = RowsWithSourceFile(doc);
    std::mt19937 random(37);
    for (int round = 0; round < 24; ++round) {
        const unsigned jobs = std::vector<unsigned>{1, 2, 3, 8}[random() % 4];
        const StopAt at = random() % 2 == 0 ? StopAt::Report : StopAt::Prepared;
        const std::size_t moment = random() % rows.size();
        SCOPED_TRACE(testing::Message() << jobs << " jobs, stop at the " << moment + 1 << "th "
                                        << (at == StopAt::Report ? "report" : "page prepared"));
        std::stop_source stop;
        std::atomic<std::size_t> prepared{0};
        std::vector<PageOutcome> pages;
        RunControl control;
        control.stop = stop.get_token();
        control.progress = [&](const RunProgress& step) {
            pages.push_back(step.page);
            if (at == StopAt::Report && step.done == moment + 1)
                stop.request_stop();
        };
        control.prepared = [&](int) {
            if (at == StopAt::Prepared && ++prepared == moment + 1)
                stop.request_stop();
        };
        const RunSummary summary = NumberPages(doc, jobs, control);
        ASSERT_EQ(pages.size(), rows.size());
        std::size_t published = 0;
        while (published < pages.size() && pages[published].result != PageResult::Cancelled)
            ++published;
        // The pages renamed together with the one whose report stopped the run are in place;
        // one after the other, none is.
        if (at == StopAt::Report) {
            EXPECT_GE(published, moment + 1);
            if (jobs == 1) {
                EXPECT_EQ(published, moment + 1);
            }
        }
        std::vector<std::string> expected;
        for (std::size_t k = 0; k < pages.size(); ++k) {
            SCOPED_TRACE(pages[k].row);
            EXPECT_EQ(pages[k].result, k < published
                                           ? (pages[k].row == 9 ? PageResult::CopiedUnnumbered : PageResult::Numbered)
                                           : PageResult::Cancelled);
            if (k < published)
                expected.push_back(fs::path(pages[k].destination).filename().string());
        }
        // Nothing else: no page after the first not written, no private copy.
        EXPECT_EQ(OutputNames(), expected);
        for (const std::string& name : expected)
            EXPECT_TRUE(ReadFile(out + "/" + name) == written[name]) << name;
        const bool all = published == rows.size();
        EXPECT_EQ(summary.end, all ? RunEnd::Finished : RunEnd::Cancelled);
        EXPECT_EQ(summary.cancelled, rows.size() - published);
        EXPECT_EQ(summary.firstNotWritten, all ? -1 : rows[published]);
        EXPECT_EQ(summary.firstNotWrittenOutput, all ? std::string() : pages[published].destination);
        Empty();
    }
}

// A page that fails on the way is the first not written; the pages after it are written all
// the same, in their turn.
TEST_F(PageOrder, TheSummaryNamesTheFirstPageNotWritten)
{
    Assign(3, dir.File("missing.eps"));
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        const RunSummary summary = NumberPages(doc, jobs, RunControl{});
        EXPECT_EQ(summary.end, RunEnd::Finished);
        EXPECT_EQ(summary.failed, 1u);
        EXPECT_EQ(summary.firstNotWritten, 3);
        EXPECT_EQ(summary.firstNotWrittenOutput, Output(4));
        EXPECT_EQ(OutputNames().size(), written.size() - 1);
        Empty();
    }
}

} // namespace
