// SPDX-License-Identifier: MIT
#pragma once

#include "numbering/PageCopy.h"
#include "numbering/Run.h"

#include <chrono>
#include <memory>
#include <stop_token>

// A page's work in two steps, so that a serial run can copy and stamp one page while the one
// before it goes to disk: PreparePage copies the page into its private file, stamps it and
// decides its outcome; PublishPage makes the last stop check, puts the copy on disk and renames
// it over the output. NumberPage is the one after the other; the serial run starts each copy's
// writeback (PageCopy::StartWriteback) between the two.

// A page prepared and not yet published: copy is its private copy when the outcome allows
// publishing it, else nothing (the output stays as it was). A copy never published goes with
// this value.
// held: the copy was not made because another program holds the source or the output beyond
// the wait (the outcome is then its failure, should the page stay held).
struct PreparedPage {
    PageOutcome outcome;
    std::unique_ptr<PageCopy> copy;
    bool held = false;
};

// All of a page's work before the last stop check, a file another program holds waited for up to
// lockWait. Reads doc only.
PreparedPage PreparePage(const CFoliotagDoc& doc, int row, std::stop_token stop = {},
                         std::chrono::milliseconds lockWait = TurnWait());

// The page's last stop check, then its copy on disk under its name; what became of the page.
// A stop cancels a page about to be published; with stopCancelsAll it cancels any page (one
// prepared ahead of its turn, which a serial run would not have started), its messages dropped.
// With syncFolder false the caller syncs the output folder before it counts the page written.
PageOutcome PublishPage(PreparedPage prepared, std::stop_token stop = {}, bool stopCancelsAll = false,
                        bool syncFolder = true);

// A prepared page's copy put on disk (PageCopy::Settle) where it was prepared, so that only its
// rename is left for its turn; a copy that cannot be fails the page, its output as it was.
void SettlePage(PreparedPage& prepared);
