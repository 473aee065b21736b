// SPDX-License-Identifier: MIT
// What show --json says a run will do with each page, beside what the run then does: a page the
// run cannot number is never shown ready, and a read-only source is numbered.
#include "support/EpsBuilder.h"
#include "support/ProgramTest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Four EPS files go onto an eight-page plan: one whole, one cut short, one with an altered data
// keyword and one write-protected. The listing is checked against a fixed table, then the same
// plan is run, and its exit status, summary and output files must bear the forecasts out.
class ForecastViews : public ProgramTest {};

TEST_F(ForecastViews, ShowSaysWhatTheRunDoesWithEachPage)
{
    const std::string plan = dir.File("book.dai");
    const std::string out = dir.File("out");
    fs::create_directory(out);
    const std::string whole = BuildEps({}).bytes;
    const std::string grey = Eps("a-grey.eps");
    const std::string cut = dir.File("b-cut.eps");
    // The header stays whole and still describes the full image, so the data it promises runs past
    // the end of the file.
    WriteFile(cut, whole.substr(0, whole.size() - 500));
    const std::string inHeader = dir.File("c-header.eps");
    std::string blanks = whole;
    // The 12 characters, quotes included, become 13: the declared keyword now ends in a space,
    // which the line before the data lacks, so only the header's own declaration matches.
    blanks.replace(blanks.find("\"beginimage\""), 12, "\"beginimage \"");
    WriteFile(inHeader, blanks);
    const std::string readOnly = Eps("d-read-only.eps");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    Ok({"new", plan, "--pages", "8"});
    // The paths fill pages 3 to 6 in order, which are indexes 2 to 5 in the JSON and P003 to P006
    // in the output folder.
    Ok({"assign", plan, "--page", "3", grey, cut, inHeader, readOnly});

    const auto pages = nlohmann::json::parse(Ok({"show", plan, "--json"})).at("pages");
    struct Expected {
        std::size_t index;
        const char* icon;
        const char* forecast;
        const char* reason;
    };
    const Expected expected[] = {
        {2, "ready", "numbered", ""},
        {3, "rejected", "failed", "画像データ: ファイルの終わりを越えています（ファイルが途中で切れています）"},
        {4, "rejected", "failed",
         "画像データの始まり: ヘッダーの中（キーワード「beginimage 」の後にデータがありません）"},
        {5, "ready", "numbered", ""},
    };
    for (const Expected& e : expected) {
        const auto& page = pages.at(e.index);
        EXPECT_EQ(page.at("icon"), e.icon) << e.index;
        EXPECT_EQ(page.at("forecast"), e.forecast) << e.index;
        EXPECT_EQ(page.at("reason"), e.reason) << e.index;
        // A number is present exactly when the forecast is "numbered"; otherwise it is null.
        EXPECT_EQ(page.at("number").is_null(), std::string(e.forecast) != "numbered") << e.index;
    }
    const std::string text = Ok({"show", plan});
    EXPECT_NE(text.find("なし（画像データが不完全）"), std::string::npos) << text;

    const ProgramOutcome run = Foliotag({"run", plan, "--folder", out});
    // Two failures make the status 1, yet page 6 is still numbered after pages 4 and 5 fail.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("foliotag: 2 pages numbered, 0 copied unchanged, 2 failed\n"), std::string::npos) << run.err;
    EXPECT_NE(ReadFile(out + "/P006.eps"), ReadFile(readOnly));
    // The output carries the source's mode, 0444.
    EXPECT_EQ(fs::status(out + "/P006.eps").permissions(), fs::perms(0444));
    EXPECT_FALSE(fs::exists(out + "/P004.eps"));
    EXPECT_FALSE(fs::exists(out + "/P005.eps"));
    // A second run replaces the read-only output it made.
    EXPECT_EQ(Foliotag({"run", plan, "--folder", out}).status, 1);
    // The status is 1 again because of pages 4 and 5.
    EXPECT_NE(ReadFile(out + "/P006.eps"), ReadFile(readOnly));
}

} // namespace
