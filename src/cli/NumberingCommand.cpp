// SPDX-License-Identifier: MIT
// The numbering options of a plan: where the numbers start, the pages left unnumbered, the
// alignment to the anchor and the output names.
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"
#include "PageRanges.h"

#include "numbering/StampedNumber.h"
#include "plan/CFoliotagDoc.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <iostream>
#include <memory>

namespace {

struct Options {
    std::string plan;
    std::optional<long long> start;
    long long startPage = 1;
    std::optional<std::string> align;
    std::optional<std::string> names;
    std::optional<std::string> formats;
    std::vector<std::string> unnumbered;
    std::vector<std::string> numbered;
    bool covers = false;
    bool quiet = false;
};

std::vector<int> Rows(const std::vector<std::string>& lists, const CFoliotagDoc& doc, const std::string& plan)
{
    std::vector<int> rows;
    for (const std::string& list : lists) {
        std::string fault;
        const auto parsed = ParsePageRanges(list, static_cast<int>(doc.m_pageCount), fault);
        if (!parsed)
            throw CliExit(kExitBadInput, plan + ": " + fault + "; nothing was changed");
        rows.insert(rows.end(), parsed->begin(), parsed->end());
    }
    return rows;
}

// What the options are now, in one line.
std::string Summary(const CFoliotagDoc& doc)
{
    const NumberingSettings& s = doc.m_numbering;
    int unnumbered = 0;
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i)
        unnumbered += doc.m_pages[i]->m_unnumbered ? 1 : 0;
    std::string first = "no page numbered";
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i)
        if (const auto n = StampedNumber(*doc.m_pages[i], s, static_cast<int>(i))) {
            first = "page " + std::to_string(i + 1) + " is numbered " + std::to_string(*n);
            break;
        }
    return first + ", offset " + std::to_string(s.m_numberOffset) + ", " + std::to_string(unnumbered) +
           (unnumbered == 1 ? " page" : " pages") + " unnumbered, aligned " + AlignName(s.m_numberAlign) +
           ", output named by " + (s.m_namesByNumber ? "number" : "position") +
           (s.m_formats == PageFormats::All ? ", all formats numbered" : "");
}

} // namespace

void AddNumberingCommand(CLI::App& app)
{
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("numbering", "Set where the numbers start, which pages carry none, "
                                                        "and how a number stands against its anchor");
    command->footer("Without options it prints the plan's numbering options. Page N is stamped N + offset; a page "
                    "whose number would be below 1, and a page left unnumbered, is only copied. PAGES are numbers "
                    "and ranges such as 1-4,36. The plan is saved after a change.");
    command->add_option("PLAN", options->plan, "The plan file (.dai)")->required();
    command->add_option("--start", options->start, "The number stamped on page --start-page (default: page 1)")
        ->check(WholeNumber());
    command->add_option("--start-page", options->startPage, "The page that carries the --start number")
        ->check(WholeNumber())
        ->needs("--start");
    command
        ->add_option("--align", options->align,
                     "left (the left edge at the anchor, as before), centre, right, or outside (right on pages "
                     "that use the right position, left on the others)")
        ->check(CLI::IsMember({"left", "centre", "right", "outside"}));
    command
        ->add_option("--names", options->names,
                     "Output files named by the page's position (as before) or by the number stamped on it")
        ->check(CLI::IsMember({"position", "number"}));
    command
        ->add_option("--formats", options->formats,
                     "grey (8-bit grey binary pages only, as before) or all (also RGB, CMYK and one-bit bitmap "
                     "pages, binary or ASCII hex, rewritten in place)")
        ->check(CLI::IsMember({"grey", "all"}));
    command->add_option("--unnumbered", options->unnumbered, "PAGES to leave without a number (ノンブルなし)");
    command->add_option("--numbered", options->numbered, "PAGES to number again");
    command->add_flag("--covers", options->covers,
                      "Leave the four covers (the first two and the last two pages) "
                      "without a number");
    AddQuietFlag(*command, options->quiet);
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        const bool changes = options->start || options->align || options->names || options->formats ||
                             !options->unnumbered.empty() || !options->numbered.empty() || options->covers;
        if (!changes) {
            const auto doc = LoadPlan(host, options->plan, PathMappingsFor({}));
            std::cout << options->plan << ": " << Summary(*doc) << '\n';
            return;
        }
        const auto doc = LoadPlanToChange(host, options->plan, PathMappingsFor({}));
        const int pages = static_cast<int>(doc->m_pageCount);
        std::vector<int> unnumbered = Rows(options->unnumbered, *doc, options->plan);
        const std::vector<int> numbered = Rows(options->numbered, *doc, options->plan);
        if (options->covers) {
            if (pages < 4)
                throw CliExit(kExitBadInput, options->plan + ": the plan has no four covers; nothing was changed");
            unnumbered.insert(unnumbered.end(), {0, 1, pages - 2, pages - 1});
        }
        NumberingSettings& s = doc->m_numbering;
        if (options->start) {
            if (options->startPage < 1 || options->startPage > pages)
                throw CliExit(kExitBadInput, options->plan + ": --start-page " + std::to_string(options->startPage) +
                                                 " is not within the plan's pages 1 to " + std::to_string(pages) +
                                                 "; nothing was changed");
            const long long offset = *options->start - options->startPage;
            if (offset < INT_MIN / 2 || offset > INT_MAX / 2)
                throw CliExit(kExitBadInput, options->plan + ": --start " + std::to_string(*options->start) +
                                                 " is too far from 1; nothing was changed");
            s.m_numberOffset = static_cast<std::int32_t>(offset);
        }
        if (options->align)
            s.m_numberAlign = *AlignFromName(options->align->c_str());
        if (options->names)
            s.m_namesByNumber = *options->names == "number";
        if (options->formats)
            s.m_formats = *FormatsFromName(options->formats->c_str());
        for (int row : numbered)
            doc->m_pages[static_cast<std::size_t>(row)]->m_unnumbered = 0;
        for (int row : unnumbered)
            doc->m_pages[static_cast<std::size_t>(row)]->m_unnumbered = 1;
        doc->SetModifiedFlag(true);
        SavePlan(*doc, options->plan);
        Tell(options->quiet, options->plan + ": " + Summary(*doc));
    });
}
