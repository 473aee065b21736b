// SPDX-License-Identifier: MIT
// The run as both front ends call it: each page reported once, in order, as a value; the counts;
// a stop that keeps what was published and leaves every other output as it was, also of a page
// prepared ahead of its turn; a serial run that writes what one page at a time writes; a refusal.
#include "numbering/PageSteps.h"
#include "numbering/Run.h"
#include "numbering/RunMessages.h"
#include "support/OtherProcessHolder.h"
#include "support/RunPlanTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

EpsRecipe Grey(int width = 120, int height = 90)
{
    EpsRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    return recipe;
}

class RunService : public RunPlanTest {
protected:
    void SetUp() override { SetUpPlan(8); }
};

TEST_F(RunService, EachPageWithAFileIsReportedOnceInPageOrderAsAValue)
{
    const std::string grey = Source(0, Grey());
    EpsRecipe rgbRecipe = Grey();
    rgbRecipe.mode = 3;
    const std::string rgb = Source(1, rgbRecipe);
    Assign(2, dir.File("missing.eps"));
    const std::string last = Source(4, Grey(200, 150));
    ASSERT_TRUE(PrepareRun(doc).empty());
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        std::vector<PageOutcome> pages;
        std::vector<std::size_t> done;
        RunControl control;
        control.progress = [&](const RunProgress& step) {
            EXPECT_EQ(step.total, 4u);
            done.push_back(step.done);
            pages.push_back(step.page);
        };
        const RunSummary summary = NumberPages(doc, jobs, control);
        EXPECT_EQ(done, (std::vector<std::size_t>{1, 2, 3, 4}));
        ASSERT_EQ(pages.size(), 4u);
        const PageResult kinds[] = {PageResult::Numbered, PageResult::CopiedUnnumbered, PageResult::Failed,
                                    PageResult::Numbered};
        const int rows[] = {0, 1, 2, 4};
        const std::string sources[] = {grey, rgb, dir.File("missing.eps"), last};
        for (std::size_t k = 0; k < pages.size(); ++k) {
            EXPECT_EQ(pages[k].result, kinds[k]) << k;
            EXPECT_EQ(pages[k].row, rows[k]);
            EXPECT_EQ(pages[k].source, sources[k]);
            EXPECT_EQ(pages[k].destination, Output(rows[k] + 1));
        }
        EXPECT_TRUE(pages[0].messages.empty());
        EXPECT_EQ(pages[1].messages, (std::vector<std::string>{run_messages::NotProcessable(rgb, Output(2))}));
        EXPECT_EQ(pages[1].reason, "色: RGB");
        EXPECT_EQ(pages[2].messages.size(), 1u);
        EXPECT_TRUE(pages[2].reason.empty());
        EXPECT_EQ(summary.end, RunEnd::Finished);
        EXPECT_EQ(summary.numbered, 2u);
        EXPECT_EQ(summary.copiedUnnumbered, 1u);
        EXPECT_EQ(summary.failed, 1u);
        EXPECT_EQ(summary.cancelled + summary.refused, 0u);
        EXPECT_EQ(ReadFile(Output(5)), Stamped(4, last));
    }
}

// Where the stop is asked for: in the report of the second page, on the run's own thread, or
// from another thread while the run goes on.
enum class StopFrom { SecondReport, AnotherThread };

TEST_F(RunService, AStopKeepsThePublishedPagesAndLeavesEveryOtherOutputAsItWas)
{
    std::vector<std::string> sources;
    for (int row = 0; row < 8; ++row)
        sources.push_back(Source(row, Grey(400 + 40 * row, 300)));
    std::vector<std::string> expectedNames;
    for (int page = 1; page <= 8; ++page)
        expectedNames.push_back("P00" + std::to_string(page) + ".eps");
    struct Case {
        const char* name;
        unsigned jobs;
        StopFrom from;
    };
    for (const Case& c : {Case{"one thread, stop at the second report", 1, StopFrom::SecondReport},
                          Case{"four threads, stop at the second report", 4, StopFrom::SecondReport},
                          Case{"four threads, stop from another thread", 4, StopFrom::AnotherThread}}) {
        SCOPED_TRACE(c.name);
        for (int page = 1; page <= 8; ++page)
            WriteFile(Output(page), "an earlier output");
        std::stop_source stop;
        std::vector<PageOutcome> pages;
        RunControl control;
        control.stop = stop.get_token();
        std::optional<std::jthread> other;
        control.progress = [&](const RunProgress& step) {
            pages.push_back(step.page);
            if (step.done == 1 && c.from == StopFrom::AnotherThread)
                other.emplace([&stop] { stop.request_stop(); });
            if (step.done == 2 && c.from == StopFrom::SecondReport)
                stop.request_stop();
        };
        const RunSummary summary = NumberPages(doc, c.jobs, control);
        other.reset();
        ASSERT_EQ(pages.size(), 8u);
        // Nothing but the outputs is left in the folder: no private copy of a page stopped in work.
        EXPECT_EQ(OutputNames(), expectedNames);
        std::size_t cancelled = 0;
        for (const PageOutcome& page : pages) {
            SCOPED_TRACE(page.row);
            if (page.result == PageResult::Cancelled) {
                ++cancelled;
                EXPECT_TRUE(page.messages.empty());
                EXPECT_EQ(ReadFile(page.destination), "an earlier output");
            } else {
                EXPECT_EQ(page.result, PageResult::Numbered);
                EXPECT_EQ(ReadFile(page.destination), Stamped(page.row, sources[page.row]));
            }
        }
        EXPECT_EQ(summary.cancelled, cancelled);
        EXPECT_EQ(summary.numbered, 8u - cancelled);
        EXPECT_EQ(summary.end, cancelled == 0 ? RunEnd::Finished : RunEnd::Cancelled);
        if (c.from == StopFrom::SecondReport) {
            EXPECT_EQ(pages[0].result, PageResult::Numbered);
            EXPECT_EQ(pages[1].result, PageResult::Numbered);
        }
        if (c.jobs == 1) {
            // One page after the other: the stop reaches every page after the second.
            EXPECT_EQ(cancelled, 6u);
        }
    }
}

// On one thread the second page is prepared while the first goes to disk; on two each page is
// a worker's whole. Either way the second page is in work, not yet published, when the stop
// comes.
TEST_F(RunService, APageInWorkWhenTheStopComesIsNotPublished)
{
    const std::string first = Source(0, Grey());
    const std::string second = Source(1, Grey(300, 200));
    const std::string third = Source(2, Grey(200, 300));
    for (unsigned jobs : {1u, 2u}) {
        SCOPED_TRACE(jobs);
        for (int page : {1, 2, 3})
            WriteFile(Output(page), "an earlier output");
        // The second page's copy waits for its source while the first page is reported: the stop
        // comes then, and the source is let go, so that the copy goes on to its end.
        OtherProcessHolder other(second, true);
        ASSERT_TRUE(other.Held());
        std::stop_source stop;
        std::vector<PageOutcome> pages;
        RunControl control;
        control.stop = stop.get_token();
        control.progress = [&](const RunProgress& step) {
            pages.push_back(step.page);
            if (step.done == 1) {
                stop.request_stop();
                other.Release();
            }
        };
        const RunSummary summary = NumberPages(doc, jobs, control);
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_EQ(pages[0].result, PageResult::Numbered);
        EXPECT_TRUE(ReadFile(Output(1)) == Stamped(0, first));
        for (int k : {1, 2}) {
            SCOPED_TRACE(k);
            // On two threads the third page may be done, published even, before the stop.
            if (k == 2 && jobs > 1 && pages[k].result == PageResult::Numbered) {
                EXPECT_TRUE(ReadFile(Output(3)) == Stamped(2, third));
                continue;
            }
            EXPECT_EQ(pages[k].result, PageResult::Cancelled);
            EXPECT_TRUE(pages[k].messages.empty());
            EXPECT_EQ(ReadFile(Output(k + 1)), "an earlier output");
        }
        EXPECT_EQ(OutputNames(), (std::vector<std::string>{"P001.eps", "P002.eps", "P003.eps"}));
        EXPECT_EQ(summary.end, RunEnd::Cancelled);
        EXPECT_EQ(summary.numbered + summary.cancelled, 3u);
        EXPECT_GE(summary.cancelled, jobs == 1 ? 2u : 1u);
    }
}

// A page prepared ahead of its turn that a stop reaches before it is published: a page whose
// copy would be published, and one that failed (its source is gone), which a serial run would
// not have started. Only the run that prepares ahead cancels the failed one.
TEST_F(RunService, AStopWhileAPreparedPageWaitsLeavesItsOutputAsItWas)
{
    Source(0, Grey());
    Assign(1, dir.File("missing.eps"));
    struct Case {
        const char* name;
        int row;
        bool stopCancelsAll;
        PageResult result;
    };
    for (const Case& c : {Case{"a copy to publish, in a page's whole", 0, false, PageResult::Cancelled},
                          Case{"a copy to publish, prepared ahead", 0, true, PageResult::Cancelled},
                          Case{"a failed page, in a page's whole", 1, false, PageResult::Failed},
                          Case{"a failed page, prepared ahead", 1, true, PageResult::Cancelled}}) {
        SCOPED_TRACE(c.name);
        WriteFile(Output(c.row + 1), "an earlier output");
        std::stop_source stop;
        PreparedPage prepared = PreparePage(doc, c.row, stop.get_token());
        EXPECT_EQ(prepared.outcome.result, c.row == 0 ? PageResult::Numbered : PageResult::Failed);
        EXPECT_EQ(prepared.copy != nullptr, c.row == 0);
        stop.request_stop();
        const PageOutcome outcome = PublishPage(std::move(prepared), stop.get_token(), c.stopCancelsAll);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.messages.empty(), c.result == PageResult::Cancelled);
        EXPECT_EQ(ReadFile(Output(c.row + 1)), "an earlier output");
        // The private copy went with the page.
        EXPECT_EQ(OutputNames(), (std::vector<std::string>{"P00" + std::to_string(c.row + 1) + ".eps"}));
        fs::remove(Output(c.row + 1));
    }
}

// The serial run, which prepares each page while the one before it is published, against the
// pages worked on one at a time: the same files, outcomes and messages, in the same order.
TEST_F(RunService, ASerialRunWritesWhatOnePageAtATimeWrites)
{
    Source(0, Grey());
    EpsRecipe rgb = Grey();
    rgb.mode = 3;
    Source(1, rgb);
    Assign(2, dir.File("missing.eps"));
    Source(3, Grey(200, 150));
    Source(5, Grey(333, 111));
    Source(6, Grey(90, 120));
    ASSERT_TRUE(PrepareRun(doc).empty());
    auto outputs = [&] {
        std::vector<std::string> files;
        for (const std::string& name : OutputNames())
            files.push_back(name + ": " + ReadFile(out + "/" + name));
        return files;
    };
    std::vector<PageOutcome> alone;
    for (int row : RowsWithSourceFile(doc))
        alone.push_back(NumberPage(doc, row));
    const std::vector<std::string> aloneFiles = outputs();
    for (const std::string& name : OutputNames())
        fs::remove(out + "/" + name);

    std::vector<PageOutcome> run;
    RunControl control;
    control.progress = [&](const RunProgress& step) { run.push_back(step.page); };
    const RunSummary summary = NumberPages(doc, 1, control);
    EXPECT_EQ(outputs(), aloneFiles);
    ASSERT_EQ(run.size(), alone.size());
    for (std::size_t k = 0; k < run.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(run[k].result, alone[k].result);
        EXPECT_EQ(run[k].row, alone[k].row);
        EXPECT_EQ(run[k].messages, alone[k].messages);
        EXPECT_EQ(run[k].reason, alone[k].reason);
        EXPECT_EQ(run[k].destination, alone[k].destination);
    }
    EXPECT_EQ(summary.numbered, 4u);
    EXPECT_EQ(summary.copiedUnnumbered, 1u);
    EXPECT_EQ(summary.failed, 1u);
}

TEST_F(RunService, AClashRefusesTheRunBeforeAnythingIsWritten)
{
    const std::string source = Source(0, Grey());
    doc.m_outputFolder = dir.Path();
    fs::rename(source, dir.File("P001.eps"));
    Assign(0, dir.File("P001.eps"));
    Source(1, Grey());
    const std::string before = ReadFile(dir.File("P001.eps"));
    const std::vector<PageOutcome> refusals = PrepareRun(doc);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].result, PageResult::Refused);
    EXPECT_EQ(refusals[0].row, 0);
    EXPECT_EQ(refusals[0].messages,
              (std::vector<std::string>{run_messages::ReplacesSource(0, 0, dir.File("P001.eps"))}));
    // The run refuses by itself too, reporting the same page, and writes nothing.
    std::vector<PageOutcome> pages;
    RunControl control;
    control.progress = [&](const RunProgress& step) { pages.push_back(step.page); };
    const RunSummary summary = NumberPages(doc, 4, control);
    EXPECT_EQ(summary.end, RunEnd::Refused);
    EXPECT_EQ(summary.refused, 1u);
    // Page 2, which clashes with nothing, is not numbered either, nor counted as anything.
    EXPECT_EQ(summary.numbered + summary.copiedUnnumbered + summary.failed + summary.cancelled, 0u);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].messages, refusals[0].messages);
    EXPECT_EQ(ReadFile(dir.File("P001.eps")), before);
    EXPECT_FALSE(fs::exists(dir.File("P002.eps")));
}

} // namespace
