// SPDX-License-Identifier: MIT
// The numbering options of a plan: where the numbers start, the pages left unnumbered, the
// alignment to the anchor and the output names.
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"
#include "PageRanges.h"

#include "framework/CLocaleNumbers.h"
#include "numbering/StampedNumber.h"
#include "numbering/TrimFrame.h"
#include "plan/CFoliotagDoc.h"
#include "settings/TrimSize.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <memory>

namespace {

// What the command line gave. An empty optional means the option was absent, and the plan then
// keeps its own setting; the defaults quoted in the help texts are not filled in here.
struct Options {
    std::string plan;
    std::optional<long long> start;
    // Read only together with start; without --start-page the number given by --start belongs to
    // page 1.
    long long startPage = 1;
    std::optional<std::string> align;
    std::optional<std::string> names;
    std::optional<std::string> formats;
    std::vector<std::string> unnumbered;
    std::vector<std::string> numbered;
    bool covers = false;
    bool quiet = false;
    std::optional<std::string> binding;
    std::optional<std::string> hidden;
    std::optional<double> hiddenSize;
    std::optional<float> hiddenGutter;
    std::optional<float> hiddenY;
    std::optional<std::string> knockout;
    std::optional<std::string> trim;
    std::optional<float> bleed;
    std::optional<float> safeMargin;
    std::optional<std::string> bindingStyle;
    std::optional<int> minDpi;
    std::optional<int> minBitmapDpi;

    // These two test whether an option was given, not its value, so --hidden-gutter 0 or --min-dpi
    // 0 counts as a change too.
    bool HiddenChanges() const { return binding || hidden || hiddenSize || hiddenGutter || hiddenY || knockout; }
    bool TrimChanges() const { return trim || bleed || safeMargin || bindingStyle || minDpi || minBitmapDpi; }
};

// The size and bleed most pages' images make (GuessTrim); none when no page's makes one.
std::optional<TrimGuess> CommonGuess(const CFoliotagDoc& doc)
{
    // One entry for each distinct guess with its number of pages, in the order the guesses first
    // appear. The linear search is enough because the standard sizes and bleeds are few.
    std::vector<std::pair<TrimGuess, int>> counted;
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i) {
        const PageRecord& page = *doc.m_pages[i];
        // A page without a source file has no image to measure and takes no part in the vote.
        if (page.m_sourcePath.empty())
            continue;
        const auto guess = GuessTrim(page.m_widthPixels, page.m_heightPixels, ImageDpi(page));
        if (!guess)
            continue;
        // Size and bleed must both match: A4 with 3 mm and A4 with no bleed are counted apart.
        auto same = std::find_if(counted.begin(), counted.end(), [&](const auto& c) {
            return c.first.name == guess->name && c.first.bleed == guess->bleed;
        });
        if (same == counted.end())
            counted.emplace_back(*guess, 1);
        else
            ++same->second;
    }
    if (counted.empty())
        return std::nullopt;
    // max_element returns the first of equal maxima, so on a tie the guess that appeared earliest
    // in the plan wins. With two pages of A4, then two of B5, the result is A4.
    return std::max_element(counted.begin(), counted.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// The trim and preflight options into the settings; --trim auto takes the pages' own size.
void ApplyTrimOptions(const Options& options, const CFoliotagDoc& doc, NumberingSettings& s)
{
    if (options.trim && *options.trim == "none") {
        // Only the size is cleared; the bleed stays in the settings unless --bleed is given as
        // well.
        s.m_trimWidth = s.m_trimHeight = 0.0f;
    } else if (options.trim && *options.trim == "auto") {
        // The plan itself supplies the answer, so this can fail on a valid command line. The
        // exception leaves before SavePlan is reached, and nothing is saved.
        const auto guess = CommonGuess(doc);
        if (!guess)
            throw CliExit(kExitBadInput, options.plan +
                                             ": no page's image is a standard size (A4, A5, A6, B5, B6) with 0, 3 "
                                             "or 5 mm of bleed; give the size with --trim, such as --trim A4 "
                                             "--bleed 3; nothing was changed");
        s.m_trimWidth = guess->trim.width;
        s.m_trimHeight = guess->trim.height;
        // The guess brings its bleed along. An explicit --bleed is applied further down and so
        // overrides it: auto finding 3 mm together with --bleed 5 ends at 5.
        s.m_bleed = guess->bleed;
    } else if (options.trim) {
        // A named size or WxH sets the size alone and, unlike auto, leaves the bleed as the plan
        // has it.
        const auto trim = TrimFromName(*options.trim);
        if (!trim)
            throw CliExit(kExitBadInput, options.plan + ": --trim " + *options.trim +
                                             " is no size: give A4, A5, A6, B5, B6, B5-ISO, B6-ISO, WxH in mm "
                                             "(182x257), auto or none; nothing was changed");
        s.m_trimWidth = trim->width;
        s.m_trimHeight = trim->height;
    }
    if (options.bleed)
        s.m_bleed = *options.bleed;
    if (options.safeMargin)
        s.m_safeMargin = *options.safeMargin;
    // The result is dereferenced unchecked because the option's IsMember check has let through
    // only perfect and saddle. A name added to that check must be known to BindingStyleFromName
    // too.
    if (options.bindingStyle)
        s.m_bindingStyle = *BindingStyleFromName(options.bindingStyle->c_str());
    if (options.minDpi)
        s.m_minDpi = *options.minDpi;
    if (options.minBitmapDpi)
        s.m_minBitmapDpi = *options.minBitmapDpi;
}

// Nothing for a plan that keeps every one at its default.
std::string TrimSummary(const NumberingSettings& s)
{
    // Asks about all the trim and preflight settings together, so a plan with no trim size can
    // still get a line, which then says "no trim".
    if (!s.HasTrimSettings())
        return {};
    std::string text = s.HasTrim() ? ", trim " + TrimName(s.m_trimWidth, s.m_trimHeight) +
                                         CLocalePrintf(" with %g mm bleed", static_cast<double>(s.m_bleed))
                                   : std::string(", no trim");
    text += CLocalePrintf(", safe margin %g mm, ", static_cast<double>(s.m_safeMargin));
    text += s.m_bindingStyle == BindingStyle::Saddle ? "saddle stitched" : "perfect bound";
    // Both limits are printed as soon as one is set, the unset one as 0: 600 for bitmaps alone
    // reads "at least 0 dpi (bitmap 600 dpi)".
    if (s.m_minDpi > 0 || s.m_minBitmapDpi > 0)
        text +=
            ", at least " + std::to_string(s.m_minDpi) + " dpi (bitmap " + std::to_string(s.m_minBitmapDpi) + " dpi)";
    return text;
}

// The binding, hidden-number and knockout options into the settings.
void ApplyHiddenOptions(const Options& options, NumberingSettings& s)
{
    // Each option is applied on its own, so a single one changes its setting and leaves the others
    // as they were. The names dereferenced here and for the knockout have passed the IsMember
    // checks of their options.
    if (options.binding)
        s.m_binding = *BindingFromName(options.binding->c_str());
    if (options.hidden)
        s.m_hidden = *options.hidden == "on";
    // The size is kept as a whole number of tenths of a point, rounded to the nearest: 5 pt
    // becomes 50 and 5.25 pt becomes 53. The option's range of 1 to 72 keeps the result within 10
    // to 720.
    if (options.hiddenSize)
        s.m_hiddenSize = static_cast<std::int32_t>(std::lround(*options.hiddenSize * 10.0));
    if (options.hiddenGutter)
        s.m_hiddenGutter = *options.hiddenGutter;
    if (options.hiddenY)
        s.m_hiddenY = *options.hiddenY;
    if (options.knockout)
        s.m_knockout = *KnockoutFromName(options.knockout->c_str());
}

// Nothing for a plan that keeps every one at its default, whose line reads as it always did.
std::string HiddenSummary(const NumberingSettings& s)
{
    if (!s.HasHiddenSettings())
        return {};
    std::string text = std::string(", bound on the ") + BindingName(s.m_binding) + ", hidden numbers ";
    // The gutter and the height are shown only while hidden numbers are on. The stored tenths are
    // divided back, so 53 prints as 5.3 pt.
    if (s.m_hidden)
        text += CLocalePrintf("on (%.1f pt, %g mm from the spine, centred at %g%%)", s.m_hiddenSize / 10.0,
                              static_cast<double>(s.m_hiddenGutter), static_cast<double>(s.m_hiddenY));
    else
        text += "off";
    return text + ", knockout " + KnockoutName(s.m_knockout);
}

// Reads the page lists of a repeatable option into rows counted from 0, ready to index m_pages.
// The page count goes to the parser with each list, and the first faulty list ends the command.
std::vector<int> Rows(const std::vector<std::string>& lists, const CFoliotagDoc& doc, const std::string& plan)
{
    std::vector<int> rows;
    for (const std::string& list : lists) {
        std::string fault;
        const auto parsed = ParsePageRanges(list, static_cast<int>(doc.m_pageCount), fault);
        if (!parsed)
            throw CliExit(kExitBadInput, plan + ": " + fault + "; nothing was changed");
        // Rows named twice are kept twice, which does no harm, as the caller only sets a flag on
        // each.
        rows.insert(rows.end(), parsed->begin(), parsed->end());
    }
    return rows;
}

// What the options are now, in one line.
std::string Summary(const CFoliotagDoc& doc)
{
    const NumberingSettings& s = doc.m_numbering;
    int unnumbered = 0;
    // Counts the pages marked as unnumbered by the user. A page that gets no stamp for another
    // reason, such as a number below 1, is not in this figure.
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i)
        unnumbered += doc.m_pages[i]->m_unnumbered ? 1 : 0;
    std::string first = "no page numbered";
    // Looks for the first page that really carries a stamp, skipping those for which StampedNumber
    // gives nothing. With offset -4 the pages 1 to 4 would fall below 1, so the line can begin
    // "page 5 is numbered 1".
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i)
        if (const auto n = StampedNumber(*doc.m_pages[i], s, static_cast<int>(i))) {
            first = "page " + std::to_string(i + 1) + " is numbered " + std::to_string(*n);
            break;
        }
    // The formats, hidden-number and trim parts add text only when they differ from the defaults,
    // so a plain plan gets a short line.
    return first + ", offset " + std::to_string(s.m_numberOffset) + ", " + std::to_string(unnumbered) +
           (unnumbered == 1 ? " page" : " pages") + " unnumbered, aligned " + AlignName(s.m_numberAlign) +
           ", output named by " + (s.m_namesByNumber ? "number" : "position") +
           (s.m_formats == PageFormats::All ? ", all formats numbered" : "") + HiddenSummary(s) + TrimSummary(s);
}

} // namespace

void AddNumberingCommand(CLI::App& app)
{
    // Shared with the callback, which runs after this function has returned; the parser also
    // writes into these fields through the references bound below.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("numbering", "Set where the numbers start, which pages carry none, "
                                                        "and how a number stands against its anchor");
    command->footer("Without options it prints the plan's numbering options. Page N is stamped N + offset; a page "
                    "whose number would be below 1, and a page left unnumbered, is only copied. PAGES are numbers "
                    "and ranges such as 1-4,36. The plan is saved after a change.\n\n"
                    "With --hidden on, every page with a file also carries its number small and vertical at its "
                    "spine edge (隠しノンブル): the right edge of odd pages and the left edge of even ones when "
                    "bound on the right, the other way round when bound on the left. It is the number the page "
                    "carries, also on a page left unnumbered; a page whose number would be below 1 carries its "
                    "position in the plan (page N: N) instead. A cover left unnumbered (--covers) carries none. "
                    "Hidden numbers are set in MS Gothic (the installed Japanese Gothic, IPAGothic on Debian).");
    AddPlanOption(*command, options->plan);
    // Presence matters here, as the offset is recomputed only when --start is given. Whether the
    // start page exists can't be checked until the plan is loaded.
    command->add_option("--start", options->start, "The number stamped on page --start-page (default: page 1)")
        ->check(WholeNumber());
    command->add_option("--start-page", options->startPage, "The page that carries the --start number")
        ->check(WholeNumber())
        ->needs("--start");
    // The IsMember checks on the named options do more than word an error: the callback
    // dereferences the results of the FromName functions without testing them.
    command
        ->add_option("--align", options->align,
                     "left (the text's left edge at the anchor, as before), centre or right (the digits' centre "
                     "or right edge at the anchor), or outside: the digits' right edge on pages that use the right "
                     "position and their left edge on pages that use the left one, so facing pages mirror; with "
                     "MODE 0 (全て中央, every page at the centre position) outside centres the digits there, as "
                     "centre does")
        ->check(CLI::IsMember({"left", "centre", "right", "outside"}));
    command
        ->add_option("--names", options->names,
                     "Output files named by the page's position (as before) or by the number stamped on it; with "
                     "number, a page that carries no number is named <prefix>_NNN.eps by its position "
                     "(P_001.eps), which no stamped number can take")
        ->check(CLI::IsMember({"position", "number"}));
    command
        ->add_option("--formats", options->formats,
                     "grey (8-bit grey binary pages only, as before) or all (also RGB, CMYK and one-bit bitmap "
                     "pages, binary or ASCII hex, rewritten in place)")
        ->check(CLI::IsMember({"grey", "all"}));
    // The page lists are taken as plain strings, because a range can be judged only against the
    // page count of the loaded plan. Rows does that in the callback.
    command->add_option("--unnumbered", options->unnumbered, "PAGES to leave without a number (ノンブルなし)");
    command->add_option("--numbered", options->numbered, "PAGES to number again");
    command->add_flag("--covers", options->covers,
                      "Leave the four covers (the first two and the last two pages) "
                      "without a number");
    command
        ->add_option("--binding", options->binding,
                     "right (右綴じ, the default) or left (左綴じ): where the spine is, for the hidden numbers, the "
                     "spread preview and the proof")
        ->check(CLI::IsMember({"right", "left"}));
    command->add_option("--hidden", options->hidden, "Hidden numbers at the spine edge of every page (default off)")
        ->check(CLI::IsMember({"on", "off"}));
    // The lower bound also keeps the size from rounding to zero tenths.
    command->add_option("--hidden-size", options->hiddenSize, "The hidden number's size in points (default 5)")
        ->check(CLI::Range(1.0, 72.0));
    command
        ->add_option("--hidden-gutter", options->hiddenGutter,
                     "MM from the page's spine edge to the hidden number (default 3): the trimmed page's edge with "
                     "--trim, the image's without one")
        ->check(CLI::Range(0.0f, 100.0f));
    command
        ->add_option("--hidden-y", options->hiddenY,
                     "PERCENT of the page's height where the hidden number's centre stands (default 50)")
        ->check(CLI::Range(0.0f, 100.0f));
    command
        ->add_option("--knockout", options->knockout,
                     "never (the default), auto (white digits with a dark halo where the number's region is darker "
                     "than middle grey on average) or always; for the visible and the hidden numbers")
        ->check(CLI::IsMember({"never", "auto", "always"}));
    // Has no check of its own, since WxH allows free values. ApplyTrimOptions rejects what it
    // can't read, before anything is saved.
    command->add_option("--trim", options->trim,
                        "The finished page (仕上がり): A4, A5, A6, B5, B6 (JIS), B5-ISO, B6-ISO or WxH in mm; auto "
                        "takes the size and bleed most pages' images make; none (the default) measures positions "
                        "on the whole image. With a trim the positions and the hidden number's gutter are "
                        "measured on the trimmed page");
    command->add_option("--bleed", options->bleed, "MM of bleed (塗り足し) on every side beyond the trim (default 0)")
        ->check(CLI::Range(0.0f, 100.0f));
    command
        ->add_option("--safe-margin", options->safeMargin,
                     "MM a visible number keeps in from the trim, for the preflight (default 5)")
        ->check(CLI::Range(0.0f, 100.0f));
    command
        ->add_option("--binding-style", options->bindingStyle,
                     "perfect (無線綴じ, the default: the glue hides the hidden numbers) or saddle (中綴じ: "
                     "nothing at the spine is hidden)")
        ->check(CLI::IsMember({"perfect", "saddle"}));
    command
        ->add_option("--min-dpi", options->minDpi,
                     "The lowest resolution of grey and colour pages the preflight accepts (0, the default: not "
                     "checked)")
        ->check(CLI::Range(0, 100000));
    command
        ->add_option("--min-bitmap-dpi", options->minBitmapDpi,
                     "The lowest resolution of one-bit pages the preflight accepts (0, the default: not checked)")
        ->check(CLI::Range(0, 100000));
    AddQuietFlag(*command, options->quiet);
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        // Decides between printing and changing. --start-page needs no mention because it can't
        // come without --start, and --quiet alone is no change, so the summary is still printed.
        const bool changes = options->start || options->align || options->names || options->formats ||
                             !options->unnumbered.empty() || !options->numbered.empty() || options->covers ||
                             options->HiddenChanges() || options->TrimChanges();
        if (!changes) {
            // The plan is only read on this path: no flag is set and nothing is saved.
            const auto doc = LoadPlan(host, options->plan, PathMappingsFor({}));
            std::cout << options->plan << ": " << Summary(*doc) << '\n';
            return;
        }
        const auto doc = LoadPlanToChange(host, options->plan, PathMappingsFor({}));
        const int pages = static_cast<int>(doc->m_pageCount);
        // Both lists are parsed before any setting or page is touched, so a faulty range leaves
        // the document as it was loaded.
        std::vector<int> unnumbered = Rows(options->unnumbered, *doc, options->plan);
        const std::vector<int> numbered = Rows(options->numbered, *doc, options->plan);
        if (options->covers) {
            // With fewer than four pages the first two and the last two would overlap. In a plan
            // of ten pages the rows added are 0, 1, 8 and 9.
            if (pages < 4)
                throw CliExit(kExitBadInput, options->plan + ": the plan has no four covers; nothing was changed");
            unnumbered.insert(unnumbered.end(), {0, 1, pages - 2, pages - 1});
        }
        // A reference into the document: the steps below change the plan in memory, and only
        // SavePlan writes it. That is why a later error can still say that nothing was changed.
        NumberingSettings& s = doc->m_numbering;
        if (options->start) {
            if (options->startPage < 1 || options->startPage > pages)
                throw CliExit(kExitBadInput, options->plan + ": --start-page " + std::to_string(options->startPage) +
                                                 " is not within the plan's pages 1 to " + std::to_string(pages) +
                                                 "; nothing was changed");
            // Page N is stamped N + offset. --start 5 --start-page 3 gives offset 2, so page 3
            // carries 5; --start 1 --start-page 5 gives -4, and the four pages before it carry no
            // stamp.
            const long long offset = *options->start - options->startPage;
            // Half the int range leaves room to add a page's position to the offset without
            // overflow, and makes the cast to 32 bits exact.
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
        ApplyHiddenOptions(*options, s);
        // Works on the document's current pages when the trim is auto, and can still throw, so it
        // has to run before the save.
        ApplyTrimOptions(*options, *doc, s);
        // The order settles a conflict: numbered pages are cleared first and unnumbered ones set
        // after, so a page in both lists ends up without a number. --covers with --numbered 1-10
        // thus keeps the covers bare.
        for (int row : numbered)
            doc->m_pages[static_cast<std::size_t>(row)]->m_unnumbered = 0;
        for (int row : unnumbered)
            doc->m_pages[static_cast<std::size_t>(row)]->m_unnumbered = 1;
        // Set on every run that gave a changing option, even when the values given equal those
        // already in the plan.
        doc->SetModifiedFlag(true);
        SavePlan(*doc, options->plan);
        // The summary is made from the document after the changes, so it shows the resulting
        // state, including what auto chose, and comes only once SavePlan has returned.
        Tell(options->quiet, options->plan + ": " + Summary(*doc));
    });
}
