// SPDX-License-Identifier: MIT
#pragma once

#include "proof/PageThumb.h"
#include "proof/ProofLayout.h"
#include "proof/RenderBudget.h"

#include <functional>
#include <stop_token>
#include <string>

class CFoliotagDoc;

struct ProofOptions {
    Paper paper = Paper::A4;
    Binding binding = Binding::Right;
    int spreadsPerSheet = 0; // 0: the paper's default
    bool zoomNumbers = false;
    // The numbered copies in the plan's output folder instead of the sources.
    bool after = false;
    unsigned jobs = 1;
    // Ghostscript for the pages that cannot be numbered; without it (none, or one that does not
    // start) they are labelled boxes that say it is missing.
    std::string ghostscript;
    // Seconds Ghostscript may take for all of the proof's pages together; a page past it is
    // drawn as a labelled box that says so.
    int renderBudgetSeconds = RenderBudget::kDefaultSeconds;
    std::string title; // the plan's name at the head of each sheet
    // Asked from any thread: the renders in work end, no page is started, and WriteProof
    // throws a Cancelled CException, leaving what was at the proof's name.
    std::stop_token stop;
};

// Called on the calling thread for every page, in page order, once it is on its sheet.
using ProofProgress = std::function<void(int row, int pageCount, const PageThumb& page)>;

// The proof sheet of every page of doc as a PDF at pdfPath: written beside it and put in its
// place only when complete and on disk, so a failure or a power cut leaves what was there, and
// the proof is on disk when this returns. Render folders that killed proofs left are removed
// first. The pages are made on up to
// jobs threads, a few sheets ahead of the drawing at most. Throws CException naming the file.
void WriteProof(const CFoliotagDoc& doc, const std::string& pdfPath, const ProofOptions& options,
                const ProofProgress& progress = {});
