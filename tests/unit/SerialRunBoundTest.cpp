// SPDX-License-Identifier: MIT
// The serial run prepares the next page while the one before it is published, and no more: each
// page prepared ahead holds its source and its private copy open, so a run that raced ahead of the
// disk would use up a modest descriptor limit and fail the pages after that.
#include "numbering/Run.h"
#include "support/InChild.h"
#include "support/RunPlanTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Those of this process; at the limit, the listing itself cannot open one more.
long OpenDescriptors()
{
    std::error_code error;
    const std::filesystem::directory_iterator listing("/proc/self/fd", error);
    return error ? LONG_MAX : std::distance(listing, std::filesystem::directory_iterator{});
}

class SerialRun : public RunPlanTest {};

TEST_F(SerialRun, FourHundredPagesAtOneJobAreAllNumberedUnderADescriptorLimitOf128)
{
    constexpr int kPages = 400;
    SetUpPlan(kPages);
    EpsRecipe recipe;
    recipe.width = 96;
    recipe.height = 72;
    std::vector<std::string> sources;
    for (int row = 0; row < kPages; ++row) {
        recipe.pixel = [row](int x, int y) { return static_cast<std::uint8_t>(60 + (x + 2 * y + row) % 150); };
        char name[24];
        std::snprintf(name, sizeof name, "source%03d.eps", row + 1); // in the order AssignPaths sorts them
        const std::string path = dir.File(name);
        WriteFile(path, BuildEps(recipe).bytes);
        sources.push_back(path);
    }
    doc.AssignPaths(0, sources);
    RefreshRows(doc);
    const std::string failure = InChild(
        [&]() -> std::string {
            const rlimit limit{128, 128};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return "setrlimit failed";
            std::string report;
            RunControl control;
            control.progress = [&](const RunProgress& step) {
                // A disk slow to take the first page gives the worker every chance to run ahead:
                // it would fill the limit within moments, and is given two seconds.
                for (int wait = 0; step.done == 1 && wait < 200 && OpenDescriptors() < 100; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const PageOutcome& page = step.page;
                if (page.result != PageResult::Numbered && report.size() < 600)
                    report += "page " + std::to_string(page.row + 1) + ": " +
                              (page.messages.empty() ? std::string("no message") : page.messages.front()) + "\n";
            };
            const RunSummary summary = NumberPages(doc, 1, control);
            if (summary.numbered != kPages)
                report += std::to_string(summary.numbered) + " of " + std::to_string(kPages) + " numbered\n";
            return report;
        },
        240);
    ASSERT_EQ(failure, "");
    for (int row = 0; row < kPages; ++row)
        ASSERT_TRUE(ReadFile(Output(row + 1)) == Stamped(row, sources[static_cast<std::size_t>(row)])) << row + 1;
    EXPECT_EQ(OutputNames().size(), static_cast<std::size_t>(kPages)); // no private copy left
}

} // namespace
