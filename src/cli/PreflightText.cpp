// SPDX-License-Identifier: MIT
#include "PreflightText.h"

#include "framework/CLocaleNumbers.h"
#include "numbering/Preflight.h"
#include "numbering/TrimFrame.h"
#include "plan/CFoliotagDoc.h"
#include "settings/TrimSize.h"

Json PreflightJson(const std::vector<PreflightWarning>& warnings)
{
    // Made an array from the start, so that no warnings give [] and a reader can loop over it
    // without a test.
    Json list = Json::array();
    for (const PreflightWarning& warning : warnings)
        list.push_back({{"key", warning.key}, {"text", warning.text}});
    return list;
}

std::vector<std::string> PreflightLines(int row, const std::vector<PreflightWarning>& warnings)
{
    std::vector<std::string> lines;
    // The row counts from 0 and the printed page from 1: row 4 gives "page 5: " and then the key
    // and text.
    for (const PreflightWarning& warning : warnings)
        lines.push_back("page " + std::to_string(row + 1) + ": " + warning.key + ": " + warning.text);
    return lines;
}

// Guesses a trim from each page's pixel size and resolution, and counts the pages that agree with
// the first guess found. Pages without a file or without a guess are passed over.
std::optional<std::string> TrimGuessLine(const CFoliotagDoc& doc)
{
    if (doc.m_numbering.HasTrim())
        return std::nullopt;
    std::size_t pages = 0;
    std::optional<TrimGuess> first;
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i) {
        const PageRecord& page = *doc.m_pages[i];
        if (page.m_sourcePath.empty())
            continue;
        const auto guess = GuessTrim(page.m_widthPixels, page.m_heightPixels, ImageDpi(page));
        // Only the same name and the same bleed count. If three pages guess A5, A5 and B5, the
        // line names A5 and says 2 pages.
        if (!guess || (first && (guess->name != first->name || guess->bleed != first->bleed)))
            continue;
        first = first ? first : guess;
        ++pages;
    }
    if (!first)
        return std::nullopt;
    return "trim: " + std::to_string(pages) + (pages == 1 ? " page's image is " : " pages' images are ") + first->name +
           CLocalePrintf(" with %g mm of bleed", static_cast<double>(first->bleed)) +
           "; foliotag numbering --trim auto takes it as the plan's trim";
}
