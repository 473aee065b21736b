// SPDX-License-Identifier: MIT
// The proof when the system starts fewer worker threads than asked for, or none: the pages it
// has are drawn on the threads that started, or on the calling thread, as the run does.
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "proof/ProofSheet.h"
#include "support/EpsBuilder.h"
#include "support/InChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// How many threads start, up to most, under the process limit, all alive at once.
std::size_t ThreadsThatStart(std::size_t most)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread> probes;
    try {
        while (probes.size() < most)
            probes.emplace_back([&] {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return release; });
            });
    } catch (const std::system_error&) {
    }
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    for (auto& probe : probes)
        probe.join();
    return probes.size();
}

// Sets the process limit so that exactly `threads` more threads start. The limit counts every
// task of the user, other processes' too, so it is found by trying.
std::string AllowThreads(unsigned threads)
{
    rlimit current{};
    if (::getrlimit(RLIMIT_NPROC, &current) != 0)
        return "cannot read the process limit";
    for (rlim_t limit = 0; limit < 100000; ++limit) {
        // The soft limit only: a hard one could not be raised again.
        const rlimit set{limit, current.rlim_max};
        if (::setrlimit(RLIMIT_NPROC, &set) != 0)
            return "cannot limit processes";
        const std::size_t started = ThreadsThatStart(threads + 1);
        if (started == threads)
            return {};
        if (started > threads)
            return "the process limit does not give exactly " + std::to_string(threads) + " threads";
    }
    return "the process limit holds no thread";
}

TEST(ProofThreads, FewerWorkersThanAskedForOrNoneDrawTheWholeProof)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    constexpr int kPages = 36;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(kPages);
    for (int row = 0; row < kPages; ++row) {
        EpsRecipe recipe;
        recipe.width = 80 + row;
        const std::string path = dir.File("p" + std::to_string(row + 1) + ".eps");
        WriteFile(path, BuildEps(recipe).bytes);
        doc.AssignPaths(row, {path});
    }
    RefreshRows(doc);
    ProofOptions options;
    options.jobs = 4;

    for (unsigned threads : {1u, 2u, 0u}) {
        SCOPED_TRACE(threads);
        const std::string pdf = dir.File("proof" + std::to_string(threads) + ".pdf");
        const std::string report = InChild(
            [&]() -> std::string {
                if (std::string dropped = DropPrivileges(); !dropped.empty())
                    return dropped;
                if (std::string allowed = AllowThreads(threads); !allowed.empty())
                    return allowed;
                std::vector<int> rows;
                WriteProof(doc, pdf, options, [&](int row, int pageCount, const PageThumb& page) {
                    if (pageCount == kPages && page.row == row && page.state == PageState::Numbered)
                        rows.push_back(row);
                });
                if (rows.size() != static_cast<std::size_t>(kPages))
                    return "pages drawn: " + std::to_string(rows.size());
                for (int row = 0; row < kPages; ++row)
                    if (rows[static_cast<std::size_t>(row)] != row)
                        return "page " + std::to_string(row) + " out of order";
                return {};
            },
            30);
        EXPECT_EQ(report, "");
        ASSERT_TRUE(fs::exists(pdf));
        EXPECT_EQ(ReadFile(pdf).rfind("%PDF-", 0), 0u);
    }
}

} // namespace
