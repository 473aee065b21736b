// SPDX-License-Identifier: MIT
#include "numbering/Run.h"

#include "framework/FileLock.h"
#include "framework/Format.h"
#include "framework/InOrderOnThreads.h"
#include "framework/PrivateFile.h"
#include "framework/UniqueFd.h"
#include "numbering/FontLibraries.h"
#include "numbering/FontMatch.h"
#include "numbering/Forecast.h"
#include "numbering/HiddenMask.h"
#include "numbering/PageCopy.h"
#include "numbering/PageSteps.h"
#include "numbering/RunMessages.h"
#include "numbering/StampedNumber.h"
#include "numbering/TextRasteriser.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const PageRecord* PageAt(const CFoliotagDoc& doc, int row)
{
    const auto& slot = doc.m_pages[static_cast<std::size_t>(row)];
    return slot ? slot.get() : nullptr;
}

// What names one file: its device and inode when it exists, else its path with the folder
// resolved, so that a file one page writes and another reads is recognised before it exists.
std::string FileKey(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) != nullptr)
        return std::string("path ") + resolved + "/" + name;
    return "path " + path;
}

// Whether running the pages at once could write other files than running them in order: a
// page reads a file that some page writes, or two pages write the same file.
bool PagesDependOnEachOther(const CFoliotagDoc& doc, const std::vector<int>& rows)
{
    std::set<std::string> sources, outputs;
    for (int row : rows)
        sources.insert(FileKey(PageAt(doc, row)->m_sourcePath));
    for (int row : rows) {
        const std::string key = FileKey(OutputPath(doc, row));
        if (sources.count(key) != 0 || !outputs.insert(key).second)
            return true;
    }
    return false;
}

} // namespace

bool HasSourceFile(const CFoliotagDoc& doc, int row)
{
    const PageRecord* page = PageAt(doc, row);
    return page != nullptr && !page->m_sourcePath.empty();
}

std::vector<int> RowsWithSourceFile(const CFoliotagDoc& doc)
{
    std::vector<int> rows;
    for (std::uint32_t i = 0; i < doc.m_pageCount && i < CFoliotagDoc::kMaxPages; ++i)
        if (HasSourceFile(doc, static_cast<int>(i)))
            rows.push_back(static_cast<int>(i));
    return rows;
}

std::string OutputPath(const CFoliotagDoc& doc, int row)
{
    std::string name = StringPrintf("%03d", row + 1);
    if (doc.m_numbering.m_namesByNumber) {
        const PageRecord* page = PageAt(doc, row);
        const std::optional<int> number = page ? StampedNumber(*page, doc.m_numbering, row) : std::nullopt;
        // A page without a visible number is named by its position after an underscore, which no
        // number can name, whatever hidden number it carries: a hidden number below the start
        // page is its position, which a visible number of a later page can be too.
        name = number ? StringPrintf("%03d", *number) : "_" + name;
    }
    return doc.m_outputFolder + "/" + doc.m_filePrefix + name + ".eps";
}

PageResult PublishingRule(bool carriesNumber, int readError, bool processable, StampResult stamp)
{
    if (!carriesNumber)
        return PageResult::CopiedUnnumbered;
    // A file the analysis could not read was refused by no rule: whether it can carry its
    // number is not known, so its copy is not published without one.
    if (readError != 0)
        return PageResult::Failed;
    if (!processable)
        return PageResult::CopiedUnnumbered;
    return stamp == StampResult::Stamped ? PageResult::Numbered : PageResult::Failed;
}

namespace {

// Pages prepared and not yet published in a serial run, the one being published included: two
// keep the disk busy with one page while the next is copied, and bound the open files, the
// private copies and the memory not yet on disk.
constexpr std::size_t kPagesInFlight = 2;

// The outcomes of a run's pages reported in page order, when some come late: a page whose file
// another program held is tried again after the others, and the reports after it wait for it.
class HeldPages {
public:
    HeldPages(std::size_t count, std::function<void(const PageOutcome&)> report)
        : m_outcomes(count), m_held(count, false), m_report(std::move(report))
    {
    }

    void Place(std::size_t k, PageOutcome outcome, bool held)
    {
        m_outcomes[k] = std::move(outcome);
        m_held[k] = held;
        if (held)
            m_waiting.push_back(k);
        Flush();
    }

    // The held pages again (again(k): the page's outcome and whether its file is still held),
    // while the wait and the lock-wait budget last; a page still held then keeps its failure,
    // or is Cancelled when a stop was asked for.
    void TryAgain(std::stop_token stop, const std::function<std::pair<PageOutcome, bool>(std::size_t)>& again)
    {
        RetryWhileHeld(
            m_waiting, TurnWait(),
            [&](std::size_t k) {
                auto [outcome, held] = again(k);
                if (held)
                    return true;
                m_outcomes[k] = std::move(outcome);
                m_held[k] = false;
                Flush();
                return false;
            },
            stop);
        for (std::size_t k : m_waiting) {
            if (stop.stop_requested()) {
                m_outcomes[k]->result = PageResult::Cancelled;
                m_outcomes[k]->messages.clear();
            }
            m_held[k] = false;
        }
        m_waiting.clear();
        Flush();
    }

private:
    void Flush()
    {
        while (m_next < m_outcomes.size() && m_outcomes[m_next] && !m_held[m_next]) {
            m_report(*m_outcomes[m_next]);
            m_outcomes[m_next].reset();
            ++m_next;
        }
    }

    std::vector<std::optional<PageOutcome>> m_outcomes;
    std::vector<bool> m_held;
    std::vector<std::size_t> m_waiting;
    std::size_t m_next = 0;
    std::function<void(const PageOutcome&)> m_report;
};

} // namespace

PageOutcome NumberPage(const CFoliotagDoc& doc, int row, std::stop_token stop)
{
    return PublishPage(PreparePage(doc, row, stop), stop);
}

std::vector<std::pair<int, std::string>> SourceClashes(const CFoliotagDoc& doc)
{
    const std::vector<int> rows = RowsWithSourceFile(doc);
    std::map<std::pair<dev_t, ino_t>, int> sources;
    for (int row : rows) {
        struct stat st {};
        if (::stat(PageAt(doc, row)->m_sourcePath.c_str(), &st) == 0)
            sources.emplace(std::pair(st.st_dev, st.st_ino), row);
    }
    std::vector<std::pair<int, std::string>> clashes;
    // Names by stamped number can give two pages one name (a page without a number keeps its
    // position's): the run would leave only the last of them.
    std::map<std::string, int> names;
    for (int row : rows) {
        const std::string destination = OutputPath(doc, row);
        const auto [named, fresh] = names.emplace(destination, row);
        if (!fresh)
            clashes.emplace_back(row, run_messages::SameOutput(row, named->second, destination));
    }
    for (int row : rows) {
        const std::string destination = OutputPath(doc, row);
        struct stat st {};
        if (::stat(destination.c_str(), &st) != 0)
            continue;
        const auto source = sources.find(std::pair(st.st_dev, st.st_ino));
        if (source != sources.end())
            clashes.emplace_back(row, run_messages::ReplacesSource(row, source->second, destination));
    }
    return clashes;
}

namespace {

void Count(RunSummary& summary, const PageOutcome& outcome)
{
    const PageResult result = outcome.result;
    if (summary.firstNotWritten < 0 &&
        (result == PageResult::Failed || result == PageResult::Cancelled || result == PageResult::Refused)) {
        summary.firstNotWritten = outcome.row;
        summary.firstNotWrittenOutput = outcome.destination;
    }
    switch (result) {
    case PageResult::Numbered:
        ++summary.numbered;
        break;
    case PageResult::CopiedUnnumbered:
        ++summary.copiedUnnumbered;
        break;
    case PageResult::Failed:
        ++summary.failed;
        break;
    case PageResult::Cancelled:
        ++summary.cancelled;
        break;
    case PageResult::Refused:
        ++summary.refused;
        break;
    case PageResult::NoFile:
        break;
    }
}

std::vector<PageOutcome> Refusals(const CFoliotagDoc& doc)
{
    std::vector<PageOutcome> refusals;
    for (auto& [row, message] : SourceClashes(doc))
        refusals.push_back(PageOutcome{
            PageResult::Refused, {std::move(message)}, row, PageAt(doc, row)->m_sourcePath, OutputPath(doc, row), {}});
    return refusals;
}

// The prepared pages renamed into place in page order on the calling thread. The folder is put
// on disk once for the pages renamed since it last was, when the next page is not ready yet,
// and only then are they reported: a report says the page is on disk, and the renames of
// pages that are ready together share one sync.
class InOrderRenames {
public:
    InOrderRenames(const std::string& folder, HeldPages& held, std::stop_token stop)
        : m_folder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), m_held(held), m_stop(std::move(stop))
    {
    }

    void Rename(std::size_t k, PreparedPage& prepared)
    {
        const bool wasHeld = prepared.held;
        const bool renames = prepared.copy != nullptr && !m_stop.stop_requested();
        // Without the folder open (at a descriptor limit) each page syncs it on its own.
        PageOutcome outcome = PublishPage(std::move(prepared), m_stop, true, !m_folder.IsOpen());
        m_pending.push_back({k, std::move(outcome), wasHeld, renames && m_folder.IsOpen()});
    }

    void Settle()
    {
        if (std::any_of(m_pending.begin(), m_pending.end(), [](const Pending& page) { return page.renamed; }) &&
            ::fsync(m_folder.Get()) != 0 && errno != EINVAL) {
            const int error = errno;
            for (Pending& page : m_pending)
                if (page.renamed && page.outcome.result != PageResult::Failed) {
                    page.outcome.result = PageResult::Failed;
                    page.outcome.messages.push_back(
                        run_messages::CopyFailed(page.outcome.source, page.outcome.destination, error));
                }
        }
        for (Pending& page : m_pending)
            m_held.Place(page.k, std::move(page.outcome), page.held);
        m_pending.clear();
    }

private:
    struct Pending {
        std::size_t k;
        PageOutcome outcome;
        bool held;
        bool renamed;
    };
    UniqueFd m_folder;
    HeldPages& m_held;
    std::stop_token m_stop;
    std::vector<Pending> m_pending;
};

// The pages prepared ahead of their turn on jobs threads: enough that a page whose copy is slow
// to reach the disk keeps no worker waiting, few enough that their descriptors and copies stay
// bounded (RunJobs.h counts them).
std::size_t PagesAhead(std::size_t threads)
{
    return 2 * threads;
}

} // namespace

std::vector<PageOutcome> PrepareRun(CFoliotagDoc& doc)
{
    RefreshRows(doc);
    return Refusals(doc);
}

RunSummary NumberPages(const CFoliotagDoc& doc, unsigned jobs, const RunControl& control)
{
    RunSummary summary;
    const std::vector<int> rows = RowsWithSourceFile(doc);
    std::size_t done = 0;
    auto report = [&](const PageOutcome& outcome) {
        Count(summary, outcome);
        if (control.progress)
            control.progress(RunProgress{++done, rows.size(), outcome});
    };
    // Nothing is written when an output would replace a page's source.
    if (const auto refusals = Refusals(doc); !refusals.empty()) {
        summary.end = RunEnd::Refused;
        for (const PageOutcome& outcome : refusals)
            report(outcome);
        return summary;
    }
    RemoveStalePrivateFiles(FolderOfPath(OutputPath(doc, 0)), kRunTemporaryStem);

    // The fonts are found before any worker starts, while nothing else allocates: a worker
    // that could not find them for want of memory fails its page with that cause. The size
    // (the page's resolution) does not change which face is found.
    std::vector<LogFont> fonts;
    // A page held through the analysis may turn out to be one the run numbers.
    if (std::any_of(rows.begin(), rows.end(), [&](int row) {
            const PageRecord* page = PageAt(doc, row);
            return page->m_processable != 0 || page->m_readError == EWOULDBLOCK;
        }))
        fonts = {doc.m_numbering.m_numberFont, HiddenNumberFont(doc.m_numbering, 72)};
    // Without FreeType and fontconfig no page can get its number: the run ends before it
    // writes anything, saying which library to install.
    if (!fonts.empty())
        static_cast<void>(Fonts());
    const FontsForRun found(fonts);
    // Each face is opened once here: the workers' faces read the file it mapped, and one that a
    // worker cannot open fails for want of memory, not as a file FreeType does not know.
    for (LogFont font : fonts) {
        font.lfHeight = 0;
        int error = 0;
        static_cast<void>(TextFont::Shared(font, error));
    }

    const std::size_t threads = std::min<std::size_t>(jobs, rows.size());
    if (rows.size() <= 1 || PagesDependOnEachOther(doc, rows)) {
        // Pages that read or write each other's files wait for a held file in their place.
        for (int row : rows)
            report(NumberPage(doc, row, control.stop));
    } else {
        // A page whose file another program holds is set aside at once and the run goes on with
        // the pages after it; the held ones are tried again at the end. Their reports, and every
        // one after them, wait for them, so that progress stays in page order.
        HeldPages held(rows.size(), report);
        const auto none = std::chrono::milliseconds::zero();
        if (threads <= 1) {
            // One worker copies and stamps the next page while this thread waits for the page
            // before it to reach the disk, then renames it. Once a stop is asked for, none of the
            // pages prepared ahead is published: each is reported Cancelled, as if it had not
            // started.
            InOrderOnThreads<PreparedPage>(
                rows.size(), 1,
                [&](std::size_t k) {
                    PreparedPage prepared = PreparePage(doc, rows[k], control.stop, none);
                    if (control.prepared)
                        control.prepared(rows[k]);
                    // The copy is complete: its way to the disk starts now, while the page before
                    // it is published, so that the sync before its own rename finds less to wait
                    // for.
                    if (prepared.copy)
                        prepared.copy->StartWriteback();
                    return prepared;
                },
                [&](std::size_t k, PreparedPage& prepared) {
                    const bool wasHeld = prepared.held;
                    held.Place(k, PublishPage(std::move(prepared), control.stop, true), wasHeld);
                },
                kPagesInFlight);
        } else {
            // Each worker copies, stamps and syncs whole pages; only the renames wait for their
            // turn. A failure no message covers (out of memory) reaches the caller at its page, in
            // order, as it would in a serial run, instead of ending the program from a worker.
            InOrderRenames renames(FolderOfPath(OutputPath(doc, rows.front())), held, control.stop);
            InOrderOnThreads<PreparedPage>(
                rows.size(), threads,
                [&](std::size_t k) {
                    PreparedPage prepared = PreparePage(doc, rows[k], control.stop, none);
                    SettlePage(prepared);
                    if (control.prepared)
                        control.prepared(rows[k]);
                    return prepared;
                },
                [&](std::size_t k, PreparedPage& prepared) { renames.Rename(k, prepared); }, PagesAhead(threads),
                [&] { renames.Settle(); });
        }
        held.TryAgain(control.stop, [&](std::size_t k) {
            PreparedPage prepared = PreparePage(doc, rows[k], control.stop, none);
            const bool wasHeld = prepared.held;
            return std::pair(PublishPage(std::move(prepared), control.stop, true), wasHeld);
        });
    }
    if (summary.cancelled != 0)
        summary.end = RunEnd::Cancelled;
    return summary;
}

void NumberPages(const CFoliotagDoc& doc, unsigned jobs, const PageReport& report)
{
    NumberPages(doc, jobs,
                RunControl{[&](const RunProgress& progress) { report(progress.page.row, progress.page); }, {}, {}});
}
