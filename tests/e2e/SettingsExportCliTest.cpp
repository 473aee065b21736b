// SPDX-License-Identifier: MIT
// `settings export` with each numbering option set: the export ends well and the file loads back
// into another plan as the settings it was written from.
#include "support/ProgramTest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Reads a plan back through the program's own JSON, so the comparisons are of what the program
// reports and not of the plan file's bytes.
class SettingsExportCli : public ProgramTest {
protected:
    json ShowJson(const std::string& plan) const { return json::parse(Ok({"show", plan, "--json"})); }
};

// The options go into one plan, its export is loaded into a second plan that has only the
// defaults, and the two are compared as JSON and then by a second export. An option lost on either
// way shows as a difference.
TEST_F(SettingsExportCli, EachNumberingOptionAloneAndAllTogetherExportAndLoadBack)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
    };
    // Options with fixed words appear once for each value tried, because a value equal to the
    // default would come back even if it were never exported.
    const std::vector<Case> cases = {
        {"hidden on", {"--hidden", "on"}},
        {"hidden off", {"--hidden", "off"}},
        {"hidden size", {"--hidden-size", "7.5"}},
        {"hidden gutter", {"--hidden-gutter", "4.25"}},
        {"hidden y", {"--hidden-y", "33.3"}},
        {"bound on the left", {"--binding", "left"}},
        {"bound on the right", {"--binding", "right"}},
        {"knockout auto", {"--knockout", "auto"}},
        {"knockout always", {"--knockout", "always"}},
        {"knockout never", {"--knockout", "never"}},
        {"centred", {"--align", "centre"}},
        {"right aligned", {"--align", "right"}},
        {"outside", {"--align", "outside"}},
        {"names by number", {"--names", "number"}},
        {"start", {"--start", "5"}},
        {"start on a later page", {"--start", "1", "--start-page", "3"}},
        {"covers", {"--covers"}},
        {"all formats", {"--formats", "all"}},
        {"all together",
         {"--hidden",  "on",   "--hidden-size", "6",      "--hidden-gutter", "2.5",       "--hidden-y", "80",
          "--binding", "left", "--knockout",    "always", "--align",         "outside",   "--names",    "number",
          "--start",   "-2",   "--start-page",  "4",      "--covers",        "--formats", "all"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string plan = dir.File("book.dai");
        const std::string other = dir.File("other.dai");
        const std::string file = dir.File("case" + std::to_string(i) + ".non"); // a new file each
        // Both plans are made anew for each case, --force allowing the same names again, so no
        // option is left over from the case before.
        Ok({"new", plan, "--pages", "8", "--force"});
        Ok({"new", other, "--pages", "8", "--force"});
        std::vector<std::string> numbering{"numbering", plan, "--quiet"};
        numbering.insert(numbering.end(), c.options.begin(), c.options.end());
        Ok(numbering);

        // Called without Ok, because stderr is checked too: a successful export must say nothing
        // there.
        const ProgramOutcome exported = Foliotag({"settings", "export", plan, file});
        EXPECT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exported.err, "");
        // EXPECT does not end the test, so a failed export goes on to the next case instead of
        // loading a file that may not be there.
        if (exported.status != 0)
            continue;
        Ok({"settings", "load", other, file});
        const json source = ShowJson(plan);
        const json loaded = ShowJson(other);
        EXPECT_EQ(loaded.at("settings"), source.at("settings"));
        EXPECT_EQ(loaded.at("numbering"), source.at("numbering"));

        // Exported again from the plan that loaded it, the file is the same.
        const std::string once = ReadFile(file);
        // This export overwrites the file it is compared with, so the first text has to be read
        // before it.
        Ok({"settings", "export", other, file});
        EXPECT_EQ(ReadFile(file), once);
    }
}

} // namespace
