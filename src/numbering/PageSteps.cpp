// SPDX-License-Identifier: MIT
#include "numbering/PageSteps.h"

#include "eps/AnalyseEps.h"
#include "framework/BlockReader.h"
#include "numbering/Forecast.h"
#include "numbering/PageCopy.h"
#include "numbering/RunMessages.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

namespace {

const PageRecord* PageAt(const CFoliotagDoc& doc, int row)
{
    const auto& slot = doc.m_pages[static_cast<std::size_t>(row)];
    return slot ? slot.get() : nullptr;
}

// What the run does with a page, from its forecast.
struct PageDecision {
    PageForecast forecast;
    bool carriesNumber = false;
    // A file that does not hold the image its header gives is stamped all the same: the stamp
    // looks at the bytes once more and says what it found, and the page fails.
    bool processable = false;
    // A page the stamp will search is searched while it is copied.
    bool stamps = false;
};

PageDecision Decide(const PageRecord& page, PageForecast forecast)
{
    PageDecision decision;
    decision.carriesNumber = forecast.CarriesNumber();
    decision.processable = forecast.row.processable || forecast.damaged;
    decision.stamps = decision.carriesNumber && page.m_readError == 0 && decision.processable;
    decision.forecast = std::move(forecast);
    return decision;
}

// The page's header read from the source the copy holds open, as the analysis reads a file.
PageRecord AnalysedAgain(const PageRecord& page, const PageCopy& copy)
{
    PageRecord record = page;
    record.ResetAnalysis();
    if (copy.Size() == 0)
        return record;
    BlockReader reader(copy.SourceFd(), copy.Size());
    AnalyseEps(reader, record);
    return record;
}

} // namespace

PreparedPage PreparePage(const CFoliotagDoc& doc, int row, std::stop_token stop, std::chrono::milliseconds lockWait)
{
    PreparedPage prepared;
    PageOutcome& outcome = prepared.outcome;
    outcome.row = row;
    const PageRecord* page = PageAt(doc, row);
    if (page == nullptr || page->m_sourcePath.empty())
        return prepared;
    auto& messages = outcome.messages;
    const std::string destination = OutputPath(doc, row);
    outcome.source = page->m_sourcePath;
    outcome.destination = destination;
    if (stop.stop_requested()) {
        outcome.result = PageResult::Cancelled;
        return prepared;
    }
    if (!page->m_pathNote.empty()) {
        outcome.result = PageResult::Failed;
        messages.push_back(run_messages::SourceNotHere(page->m_sourcePath, destination, page->m_pathNote));
        return prepared;
    }
    int error = 0;
    PageDecision decision = Decide(*page, ForecastPage(doc, row));
    auto copy = std::make_unique<PageCopy>();
    if (!copy->Make(page->m_sourcePath, destination, error, decision.stamps ? page->m_dataKeyword : std::string(),
                    lockWait)) {
        prepared.held = error == EWOULDBLOCK;
        outcome.result = PageResult::Failed;
        messages.push_back(run_messages::CopyFailed(page->m_sourcePath, destination, error));
        return prepared;
    }
    // A source another program held through the whole analysis is judged by what it holds now,
    // read from the file just opened under its lock. The plan's record is read by other threads
    // and stays as the analysis left it.
    PageRecord analysedAgain;
    const PageRecord* record = page;
    if (page->m_readError == EWOULDBLOCK) {
        analysedAgain = AnalysedAgain(*page, *copy);
        record = &analysedAgain;
        decision = Decide(*record, ForecastRecord(*record, doc.m_numbering, row, static_cast<int>(doc.m_pageCount)));
    }
    const PageForecast& forecast = decision.forecast;
    // The copy searched for the keyword only when the plan's record named it.
    const bool searched = copy->Keyword() && record == page;
    StampResult stamp = StampResult::Unchanged;
    int failure = 0;
    if (decision.stamps) {
        // The private copy stays writable until it is published with the source's bits, so a
        // read-only source is numbered like any other.
        StampIntoFile target{copy->SourceFd(), copy->CopyFd(), copy->Size(), std::nullopt};
        if (searched)
            target.keyword = *copy->Keyword();
        StampOutcome stamped = StampPage({*record, doc.m_numbering, row, forecast, std::move(target), destination});
        stamp = stamped.result;
        failure = stamped.code;
        messages.insert(messages.end(), stamped.messages.begin(), stamped.messages.end());
        // The stamp says nothing when the keyword is not in the file; the run must.
        if (stamp != StampResult::Stamped && stamped.messages.empty())
            messages.push_back(run_messages::KeywordNotFound(record->m_sourcePath, record->m_dataKeyword));
    }
    outcome.result = PublishingRule(decision.carriesNumber, record->m_readError, decision.processable, stamp);
    switch (outcome.result) {
    case PageResult::Failed:
        if (record->m_readError != 0)
            messages.push_back(run_messages::Unreadable(record->m_sourcePath, record->m_readError));
        messages.push_back(run_messages::LeftAsItWas(row, destination, failure));
        return prepared; // the private copy goes with copy; the output keeps what it held
    case PageResult::CopiedUnnumbered:
        if (decision.carriesNumber) {
            messages.push_back(run_messages::NotProcessable(record->m_sourcePath, destination));
            outcome.reason = RejectionReason(forecast.row);
        }
        break;
    default:
        break;
    }
    prepared.copy = std::move(copy);
    return prepared;
}

PageOutcome PublishPage(PreparedPage prepared, std::stop_token stop, bool stopCancelsAll, bool syncFolder)
{
    PageOutcome& outcome = prepared.outcome;
    const bool cancels = stopCancelsAll ? outcome.result != PageResult::NoFile : prepared.copy != nullptr;
    // The last moment a stop can keep the output as it was: the private copy goes with copy.
    if (cancels && stop.stop_requested()) {
        outcome.result = PageResult::Cancelled;
        outcome.messages.clear();
        outcome.reason.clear();
        return std::move(outcome);
    }
    if (!prepared.copy)
        return std::move(outcome);
    int error = 0;
    if (!prepared.copy->Publish(error, syncFolder)) {
        outcome.result = PageResult::Failed;
        outcome.messages.push_back(run_messages::CopyFailed(outcome.source, outcome.destination, error));
    }
    return std::move(outcome);
}

void SettlePage(PreparedPage& prepared)
{
    int error = 0;
    if (!prepared.copy || prepared.copy->Settle(error))
        return;
    PageOutcome& outcome = prepared.outcome;
    outcome.result = PageResult::Failed;
    outcome.messages.push_back(run_messages::CopyFailed(outcome.source, outcome.destination, error));
    prepared.copy.reset();
}
