// SPDX-License-Identifier: MIT
#pragma once

#include "numbering/ImageSite.h"
#include "numbering/Preflight.h"
#include "plan/RowRule.h"

#include <optional>
#include <string>
#include <vector>

class CFoliotagDoc;
struct NumberingSettings;
struct PageRecord;

// What a run will do with one page, decided before anything is written: every view of a page
// (the list's icon and ノンブル column, show and show --json, the spread, the previews, the
// proof's captions, verify's expectations) reads it, and the run checks it before it copies.
enum class ForecastResult {
    NoFile,           // no source file: nothing is written
    Numbered,         // the copy will carry its number (and its hidden one, with hidden numbers on)
    CopiedUnnumbered, // the copy will be the source's bytes: the page carries no number by design
                      // (left unnumbered, a cover, before the start page) or its format is refused
    Failed,           // the run cannot write this page: its file is not there, cannot be read, or
                      // does not hold the image where its header says (the output stays as it was)
};

struct PageForecast {
    ForecastResult result = ForecastResult::NoFile;
    // The list's row: its icon and cells, with every refusal. Ready when the run numbers the page
    // (or copies one that carries no number by design); rejected when it refuses or fails it.
    PageRow row;
    // The numbers the options give the page, whether or not the run can draw them.
    std::optional<int> visibleNumber;
    std::optional<int> hiddenNumber;
    // Where the stamp writes (Writable() when Numbered).
    ImageSite site;
    // The ノンブル column: the number; "ノンブルなし" for a page left unnumbered; else "なし（…）"
    // with the cause in a word or two; empty for a page without a file that would carry none.
    std::string numberCell;
    // Why the page carries no visible number, or why the run fails it, in a sentence (empty for a
    // page that will carry its visible number).
    std::string reason;
    // Whether the page was refused by its format (the copy is unchanged for that).
    bool refusedFormat = false;
    // Whether the header's image is not where the file holds it (cut short, the data keyword
    // missing or inside the header): the list refuses the page and the run fails it.
    bool damaged = false;
    // With WithPreflight::Yes, what the preflight finds of a page the run numbers, or copies as it is by design: its
    // size and resolution, and where and on what its numbers stand (PreflightPage).
    std::vector<PreflightWarning> preflight;

    bool Numbered() const { return result == ForecastResult::Numbered; }
    // The options give the page a number to carry (visible or hidden).
    bool CarriesNumber() const { return visibleNumber.has_value() || hiddenNumber.has_value(); }
    // The visible number the copy will carry, none when it will carry none.
    std::optional<int> DrawnNumber() const { return Numbered() ? visibleNumber : std::nullopt; }
    std::optional<int> DrawnHidden() const { return Numbered() ? hiddenNumber : std::nullopt; }
};

// Whether a forecast carries the preflight: the views that show it ask for it; the run and the
// views that need only the row or the numbers do not, and leave its fonts and reads alone.
enum class WithPreflight : bool { No = false, Yes = true };

// The forecast of page index row of a plan of pageCount pages under the settings, from its
// record as the analysis left it. Reads nothing but, for the preflight, a few rows of the
// image under the visible digits of a page numbered without knockout.
PageForecast ForecastRecord(const PageRecord& page, const NumberingSettings& settings, int row, int pageCount,
                            WithPreflight preflight = WithPreflight::No);

// The forecast of page index row of the plan.
PageForecast ForecastPage(const CFoliotagDoc& doc, int row, WithPreflight preflight = WithPreflight::No);

// The forecast of every page; each page with a source file gets its m_processable from it, as
// the list's refresh sets it.
std::vector<PageForecast> ForecastPages(CFoliotagDoc& doc, WithPreflight preflight = WithPreflight::No);

// The list's refresh: the rows of every page's forecast, each page's m_processable set from it.
std::vector<PageRow> RefreshRows(CFoliotagDoc& doc);
