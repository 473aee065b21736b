// SPDX-License-Identifier: MIT
#include "eps/AnalyseEps.h"
#include "framework/FileLock.h"
#include "framework/ParallelFor.h"
#include "framework/UsableCpus.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanThreads.h"

#include <algorithm>
#include <cerrno>

namespace {

// A header is a few kilobytes: past a handful of threads the file system's own locks, not the
// reading, set the pace.
constexpr std::size_t kMostPlanThreads = 8;

// Fewer pages than this are done on the calling thread: starting threads would cost more.
constexpr std::size_t kFewestPagesForThreads = 16;

} // namespace

std::size_t PlanThreads(std::size_t pages)
{
    return pages < kFewestPagesForThreads ? 1 : std::min<std::size_t>(UsableCpus(), kMostPlanThreads);
}

void CFoliotagDoc::AnalysePage(int row, std::chrono::milliseconds wait)
{
    PageRecord& page = *m_pages[static_cast<std::size_t>(row)];
    if (page.m_sourcePath.empty())
        return;
    // A path that names no file here is never opened as if it were a name of this system.
    if (!page.m_pathNote.empty()) {
        page.ResetAnalysis();
        return;
    }
    AnalyseEpsFile(page.m_sourcePath, page, wait);
}

void CFoliotagDoc::AnalysePages(std::vector<int> rows)
{
    // Two threads never write one record.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Every page is a file of its own, and most of the time goes to opening it: on a network
    // share each open waits for the server, and side by side those waits overlap.
    ParallelFor(rows.size(), PlanThreads(rows.size()),
                [&](std::size_t k) { AnalysePage(rows[k], std::chrono::milliseconds::zero()); });
    AnalyseHeldPages(rows);
}

void CFoliotagDoc::AnalyseHeldPages(const std::vector<int>& rows)
{
    std::vector<std::size_t> held;
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (m_pages[static_cast<std::size_t>(rows[k])]->m_readError == EWOULDBLOCK)
            held.push_back(k);
    RetryWhileHeld(held, TurnWait(), [&](std::size_t k) {
        AnalysePage(rows[k], std::chrono::milliseconds::zero());
        return m_pages[static_cast<std::size_t>(rows[k])]->m_readError == EWOULDBLOCK;
    });
}
