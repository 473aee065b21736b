// SPDX-License-Identifier: MIT
// The preflight of a plan's pages: what a print shop would refuse of the numbers, before a run.
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"

#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

namespace {
struct PreflightOptions {
    std::string plan;
    bool json = false;
    std::vector<std::string> maps;
};
} // namespace

void AddPreflightCommand(CLI::App& app)
{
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
    command->add_flag("--json", options->json, "Print the warnings as JSON: pages, each with page and warnings");
    AddMapOption(*command, options->maps);
    command->callback([options] {
        ScriptedHost host = MakeCliHost();
        const auto doc = LoadPlan(host, options->plan, PathMappingsFor(options->maps));
        const std::vector<PageForecast> forecasts = ForecastPages(*doc, WithPreflight::Yes);
        std::size_t warned = 0;
        Json pages = Json::array();
        for (std::size_t i = 0; i < forecasts.size(); ++i) {
            const auto& warnings = forecasts[i].preflight;
            if (warnings.empty())
                continue;
            ++warned;
            if (options->json)
                pages.push_back({{"page", i + 1}, {"warnings", PreflightJson(warnings)}});
            else
                std::cout << PreflightLines(static_cast<int>(i), warnings);
        }
        if (options->json)
            PrintJson({{"pages", pages}});
        if (warned > 0)
            throw CliExit(kExitPageMessage, options->plan + ": " + std::to_string(warned) +
                                                (warned == 1 ? " page has" : " pages have") +
                                                " preflight warnings; move the numbers or change the pages");
    });
}
