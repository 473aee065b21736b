// SPDX-License-Identifier: MIT
// The preflight of a plan's pages: what a print shop would refuse of the numbers, before a run. It
// stands beside verify, which checks what a run wrote.
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"
#include "Formatter.h"
#include "PreflightText.h"

#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {
struct PreflightOptions {
    std::string plan;
    bool json = false;
    std::vector<std::string> maps;
};
} // namespace

// Registers the subcommand and its callback, which CLI11 runs once the arguments are parsed. The
// callback loads the plan, forecasts every page with the preflight switched on, puts the pages
// that have warnings into one list, and reports them through the exit status by throwing CliExit.
void AddPreflightCommand(CLI::App& app)
{
    // Shared because the callback runs after this function has returned: the options write into
    // this object during parsing, and the lambda's copy of the pointer keeps it alive until then.
    auto options = std::make_shared<PreflightOptions>();
    auto* command = app.add_subcommand("preflight", "Check every page's size, resolution and numbers against the "
                                                    "trim, the safe area, the spine and the binding");
    command->footer(
        "One line per warning: page, key, text. The keys: visibleOutsideTrim and visibleOutsideSafeArea (the "
        "digits off the trim, or nearer to it than --safe-margin), hiddenOutsideTrim (the hidden number in the "
        "bleed), hiddenFarFromSpine (farther than the 3 mm a perfect binding's glue hides), hiddenNotHidden "
        "(hidden numbers on a saddle-stitched book), pageSize (not the trim plus twice the bleed, to a pixel), "
        "lowResolution (below --min-dpi or --min-bitmap-dpi), darkUnderNumber (the image under the digits "
        "darker than middle grey on average, without knockout; 8-bit grey binary pages) and notMirrored "
        "(outside alignment whose left and right positions stand unequally far from their edges). The trim "
        "checks need a trim (foliotag numbering --trim). The exit status is 1 when any page has a warning.");
    AddPlanOption(*command, options->plan);
    AddJsonFlag(*command, options->json, "Print the warnings as JSON: pages, each with page and warnings");
    AddMapOption(*command, options->maps);
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        const auto doc = LoadPlan(host, options->plan, PathMappingsFor(options->maps));
        const std::vector<PageForecast> forecasts = ForecastPages(*doc, WithPreflight::Yes);
        // Counts pages, not warnings: a page with three warnings adds one.
        std::size_t warned = 0;
        const auto out = MakeFormatter(options->json);
        out->BeginList("pages");
        for (std::size_t i = 0; i < forecasts.size(); ++i) {
            const auto& warnings = forecasts[i].preflight;
            // A page without warnings gets no item, so a plan with nothing to report still opens
            // and closes the list, with nothing in it.
            if (warnings.empty())
                continue;
            ++warned;
            out->Item(
                [&] {
                    std::string lines;
                    // The newline goes before every line but the first, so two warnings give
                    // "a\nb" with no newline at the end.
                    for (const std::string& line : PreflightLines(static_cast<int>(i), warnings))
                        lines += (lines.empty() ? "" : "\n") + line;
                    return lines;
                },
                [&](JsonWriter& json) {
                    json.Key("page");
                    // The forecasts are indexed from 0, so index 0 is written as page 1.
                    // PreflightLines gets the plain index instead and adds the one itself.
                    json.Int(static_cast<std::int32_t>(i + 1));
                    json.Key("warnings");
                    json.Value(PreflightJson(warnings));
                });
        }
        out->EndList();
        out->Finish();
        // Thrown only after Finish, so the list is complete before the command ends with a failing
        // status.
        if (warned > 0)
            throw CliExit(kExitPageMessage, options->plan + ": " + std::to_string(warned) +
                                                (warned == 1 ? " page has" : " pages have") +
                                                " preflight warnings; move the numbers or change the pages");
    });
}
