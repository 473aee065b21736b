// SPDX-License-Identifier: MIT
// The preflight through the command line: each warning on a page made to cause it and on none
// that is not, its key in preflight --json, show and verify; the exit status; the trim taken
// from the pages' own size.
#include "support/EpsBuilder.h"
#include "support/ProgramTest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// A 50 x 80 mm trim with 3 mm of bleed at 144 dpi: 317 x 488 pixels.
EpsRecipe Page(std::uint8_t level = 230, int width = 317, int height = 488, int dpi = 144)
{
    // Bleed counts on both sides: 50 + 2 x 3 = 56 mm, and 56 / 25.4 x 144 = 317.5, given as 317
    // pixels; 86 mm likewise gives 487.6, given as 488.
    EpsRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.dpi = dpi;
    // The level is captured by value, because the recipe keeps the function after this call has
    // returned.
    recipe.pixel = [level](int, int) { return level; };
    return recipe;
}

// One row of the table: how the plan is set up and which warnings page 1 must then have, no more
// and no fewer.
struct Case {
    const char* what;
    std::string position; // the [position] lines of the settings file
    // Options for `foliotag numbering`; when empty the command is not run at all, so the plan has
    // no trim.
    std::vector<std::string> numbering;
    EpsRecipe page;
    std::set<std::string> keys; // page 1's
};

class PreflightCli : public ProgramTest {
protected:
    std::string plan = dir.File("book.dai");

    // A set, so neither order nor repetition of warnings matters to the comparisons. Each warning
    // must also carry some text, whatever its key.
    std::set<std::string> KeysOf(const json& warnings)
    {
        std::set<std::string> keys;
        for (const json& w : warnings) {
            keys.insert(w.at("key").get<std::string>());
            EXPECT_FALSE(w.at("text").get<std::string>().empty());
        }
        return keys;
    }
};

} // namespace

TEST_F(PreflightCli, EachWarningComesFromThePageThatCausesItAndNoOther)
{
    const std::string centred = "MODE=0\r\nY=50\r\nCX=50\r\n";
    const std::vector<std::string> trim = {"--trim", "50x80", "--bleed", "3"};
    // Copies the common trim options and appends the row's own, leaving trim unchanged for the
    // next row.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = trim;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // Most causes stand beside a near neighbour that must stay silent. The resolution limit is
    // inclusive: 144 dpi passes when 144 are asked. At 144 dpi, 311 pixels are 54.9 mm where 56
    // are due, and 283 x 454 are 49.9 x 80.1 mm, the bare trim. LX=10 and RX=90 mirror because
    // they add up to 100; 10 and 80 do not. The dark page is warned of without a trim too, as that
    // check needs none.
    const Case cases[] = {
        {"a clean page", centred, trim, Page(), {}},
        {"the digits below the safe area", "MODE=0\r\nY=92\r\nCX=50\r\n", trim, Page(), {"visibleOutsideSafeArea"}},
        {"the digits off the trim", "MODE=0\r\nY=99\r\nCX=50\r\n", trim, Page(), {"visibleOutsideTrim"}},
        {"a safe margin of 1 mm takes them in",
         "MODE=0\r\nY=92\r\nCX=50\r\n",
         with({"--safe-margin", "1"}),
         Page(),
         {}},
        {"a page 1 mm narrower", centred, trim, Page(230, 311), {"pageSize"}},
        {"a page without its bleed", centred, trim, Page(230, 283, 454), {"pageSize"}},
        {"144 dpi where 300 are asked", centred, with({"--min-dpi", "300"}), Page(), {"lowResolution"}},
        {"144 dpi where 144 are asked", centred, with({"--min-dpi", "144"}), Page(), {}},
        {"a dark page without knockout", centred, trim, Page(40), {"darkUnderNumber"}},
        {"a dark page with auto knockout", centred, with({"--knockout", "auto"}), Page(40), {}},
        {"a dark page without a trim", centred, {}, Page(40), {"darkUnderNumber"}},
        {"positions that do not mirror",
         "MODE=1\r\nY=50\r\nLX=10\r\nRX=80\r\n",
         with({"--align", "outside"}),
         Page(),
         {"notMirrored"}},
        {"positions that mirror", "MODE=1\r\nY=50\r\nLX=10\r\nRX=90\r\n", with({"--align", "outside"}), Page(), {}},
        {"hidden numbers 3 mm from the spine", centred, with({"--hidden", "on"}), Page(), {}},
        {"hidden numbers 6 mm from the spine",
         centred,
         with({"--hidden", "on", "--hidden-gutter", "6"}),
         Page(),
         {"hiddenFarFromSpine"}},
        {"hidden numbers at the trim's foot",
         centred,
         with({"--hidden", "on", "--hidden-y", "100"}),
         Page(),
         {"hiddenOutsideTrim"}},
        {"hidden numbers in a saddle-stitched book",
         centred,
         with({"--hidden", "on", "--binding-style", "saddle"}),
         Page(),
         {"hiddenNotHidden"}},
        {"a saddle-stitched book without hidden numbers", centred, with({"--binding-style", "saddle"}), Page(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one plan name; each starts without the settings and pages of the row
        // before.
        fs::remove(plan);
        Ok({"new", plan, "--pages", "4"});
        WriteFile(dir.File("place.non"), "[position]\r\n" + c.position + "[font]\r\nPointSize=100\r\n");
        Ok({"settings", "load", plan, dir.File("place.non")});
        if (!c.numbering.empty()) {
            std::vector<std::string> args = {"numbering", plan, "--quiet"};
            args.insert(args.end(), c.numbering.begin(), c.numbering.end());
            Ok(args);
        }
        Ok({"assign", plan, "--page", "1", Eps("page.eps", c.page)});
        // Page 2 always has the light, full-size image, so a warning caused by an image can come
        // only from page 1. Positions and hidden numbers apply to the whole plan and may concern
        // page 2 as well.
        Ok({"assign", plan, "--page", "2", Eps("facing.eps", Page())});

        const ProgramOutcome listed = Foliotag({"preflight", plan, "--json"});
        const json pages = json::parse(listed.out).at("pages");
        std::set<std::string> keys;
        // Page 1 is looked up by number, since the list is empty when nothing is wrong; keys then
        // stays empty, as the clean rows expect.
        for (const json& page : pages)
            if (page.at("page") == 1)
                keys = KeysOf(page.at("warnings"));
        EXPECT_EQ(keys, c.keys);
        // The status depends on warnings for any page, not just page 1, so it is derived from the
        // whole list and not from the row's keys.
        const bool any = !pages.empty();
        EXPECT_EQ(listed.status, any ? 1 : 0) << listed.err;
        if (any)
            EXPECT_NE(listed.err.find("preflight warnings"), std::string::npos) << listed.err;
        else
            EXPECT_EQ(listed.err, "");

        // show marks the same, in its JSON and below its table.
        const json shown = json::parse(Ok({"show", plan, "--json"}));
        // Here the pages are taken by position, and page 1 has its preflight list even when it is
        // empty.
        EXPECT_EQ(KeysOf(shown.at("pages")[0].at("preflight")), c.keys);
        // The text is searched only for the expected keys; a surplus warning is caught by the JSON
        // comparisons above.
        const std::string text = Ok({"show", plan});
        for (const std::string& key : c.keys)
            EXPECT_NE(text.find("page 1: " + key + ": "), std::string::npos) << text;
        const ProgramOutcome plain = Foliotag({"preflight", plan});
        for (const std::string& key : c.keys)
            EXPECT_NE(plain.out.find("page 1: " + key + ": "), std::string::npos) << plain.out;
    }
}

TEST_F(PreflightCli, VerifyRepeatsTheWarningsBesideItsVerdicts)
{
    Ok({"new", plan, "--pages", "4"});
    // The page is 144 dpi, so asking for 300 gives exactly the lowResolution warning sought below.
    Ok({"numbering", plan, "--trim", "50x80", "--bleed", "3", "--min-dpi", "300", "--quiet"});
    Ok({"assign", plan, "--page", "1", Eps("page.eps", Page())});
    fs::create_directory(dir.File("out"));
    Ok({"run", plan, "--folder", dir.File("out"), "--quiet"});
    const ProgramOutcome verified = Foliotag({"verify", plan, "--folder", dir.File("out"), "--quiet"});
    // The verdicts decide verify's status: it is 0 despite the warning, where preflight gives 1.
    // --quiet does not hide the warning either.
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_NE(verified.err.find("foliotag: page 1: lowResolution: "), std::string::npos) << verified.err;
    const ProgramOutcome asJson = Foliotag({"verify", plan, "--folder", dir.File("out"), "--json", "--quiet"});
    const json first = json::parse(asJson.out).at("pages")[0];
    EXPECT_EQ(first.at("preflight")[0].at("key"), "lowResolution");
    // With --json the warnings are in the document alone and are not repeated on stderr.
    EXPECT_EQ(asJson.err, "");
}

TEST_F(PreflightCli, TheTrimIsTakenFromThePagesOwnSizeAndBleed)
{
    Ok({"new", plan, "--pages", "4"});
    // A6 with 3 mm of bleed at 72 dpi: 111 x 154 mm, 315 x 437 pixels.
    Ok({"assign", plan, "--page", "1", Eps("a6.eps", Page(230, 315, 437, 72))});
    Ok({"assign", plan, "--page", "2", Eps("a6b.eps", Page(230, 315, 437, 72))});
    // While the plan has no trim, show proposes the size its images agree on; once one is set, the
    // proposal must be gone, as checked further down.
    EXPECT_NE(Ok({"show", plan}).find("trim: 2 pages' images are A6 with 3 mm of bleed"), std::string::npos);
    const std::string said = Ok({"numbering", plan, "--trim", "auto"});
    // The safe margin of 5 mm and the perfect binding were not asked for on the command line: they
    // are the values a plan has by default.
    EXPECT_NE(said.find(", trim A6 with 3 mm bleed, safe margin 5 mm, perfect bound"), std::string::npos) << said;
    const json numbering = json::parse(Ok({"show", plan, "--json"})).at("numbering");
    EXPECT_EQ(numbering.at("Trim"), "A6");
    EXPECT_EQ(numbering.at("Bleed"), 3.0);
    EXPECT_EQ(Ok({"show", plan}).find("trim: "), std::string::npos);
    // The images fit the trim taken from them, and pages 3 and 4, which have no file, cause no
    // warning.
    EXPECT_EQ(Foliotag({"preflight", plan}).status, 0);

    // Pages of no standard size: refused, the plan as it was.
    const std::string other = dir.File("other.dai");
    Ok({"new", other, "--pages", "4"});
    // At 144 dpi, 64 x 48 pixels are about 11.3 x 8.5 mm.
    Ok({"assign", other, "--page", "1", Eps("small.eps", Page(230, 64, 48))});
    // Compared after both refusals, the unfitting image and the unknown name: the plan file must
    // keep the same bytes through each.
    const std::string before = ReadFile(other);
    const ProgramOutcome refused = Foliotag({"numbering", other, "--trim", "auto"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(other + ": no page's image is a standard size"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(other), before);
    const ProgramOutcome badName = Foliotag({"numbering", other, "--trim", "A9"});
    EXPECT_EQ(badName.status, 2);
    EXPECT_NE(badName.err.find("--trim A9 is no size"), std::string::npos) << badName.err;
    EXPECT_EQ(ReadFile(other), before);
}
