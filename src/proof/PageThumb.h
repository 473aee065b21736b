// SPDX-License-Identifier: MIT
#pragma once

#include "numbering/Verify.h"
#include "proof/Raster.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class CFoliotagDoc;
class Ghostscript;
class RenderBudget;

enum class PageState {
    NoFile,     // an empty slot
    Numbered,   // drawn from its own image data with its number
    Rejected,   // a page that cannot be numbered, with the reasons of the list
    Unreadable, // its file could not be read or numbered, with the messages
    Missing,    // the numbered copy is not in the output folder
    Mismatch,   // the copy there is not what a run writes now; its verdict heads the notes
};

// What the proof shows of one page, made on any thread.
struct PageThumb {
    int row = 0;
    PageState state = PageState::NoFile;
    Raster picture;                   // the page reduced to its frame; empty when there is none
    Raster zoom;                      // the number's region at the page's own resolution
    double zoomBox[4] = {0, 0, 0, 0}; // that region as fractions of the page: left, top, width, height
    Raster hiddenZoom;                // the hidden gutter number's region, the same way
    double hiddenZoomBox[4] = {0, 0, 0, 0};
    std::string number;             // the number the page carries; empty when it carries none
    std::string file;               // the file the picture was made from
    std::vector<std::string> notes; // why a page is not shown numbered
    bool renderCut = false;         // its render was stopped (time limit or budget) or never started
    std::optional<Verdict> verdict; // with after: the copy's, as verify gives it

    // It is drawn by Ghostscript, which is not there or does not start.
    bool ghostscriptMissing = false;
};

struct ThumbRequest {
    int maxWidth = 0, maxHeight = 0; // the frame in pixels
    bool zoom = false;
    int zoomMax = 480; // largest side of the enlarged region, in pixels
    // The numbered copies in the plan's output folder (OutputPath) instead of the sources.
    bool after = false;
    const Ghostscript* ghostscript = nullptr;
    RenderBudget* renderBudget = nullptr; // shared by the pages of one proof; none: no bound in all
    std::stop_token stop;                 // the proof's: a render in work ends when it is asked
};

// The number page index row will carry, as the stamp draws it.
std::string CarriedNumber(const CFoliotagDoc& doc, int row);

// The page as Run would write it: its file read (opened for reading only, locked as the
// analysis locks it), stamped in memory by the stamp itself, its grey rows reduced. Reads doc
// only, so pages may be made on several threads at once.
PageThumb MakePageThumb(const CFoliotagDoc& doc, int row, const ThumbRequest& request);
// With request.after, every copy gets its verdict (VerifyPage); one that is not what a run writes now
// is a Mismatch (or Missing), its verdict's text heading the notes.
// The same reading the file into buffer, which a worker keeps for its next page (the pages of
// a plan are of a size or two).
PageThumb MakePageThumb(const CFoliotagDoc& doc, int row, const ThumbRequest& request,
                        std::vector<unsigned char>& buffer);

namespace proof_messages {
std::string Unreadable(const std::string& path, int code);
std::string NoImage(const std::string& path);
std::string RenderOverBudget(int budgetSeconds);
std::string RenderTimedOut(int seconds);
// On the page's box; the same for a program not found and one that does not start.
std::string GhostscriptMissing();
// The proof's summary for the desktop program: pages of them, program the one found (empty
// when there is none).
std::string GhostscriptMissingPages(int pages, const std::string& program);
} // namespace proof_messages
