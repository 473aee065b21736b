// SPDX-License-Identifier: MIT
// What replaces a page's output: a copy that carries its number, or a byte copy of a page that
// carries none by design. Every other outcome, whatever the trouble, leaves the output as it was.
#include "framework/ExclusiveFile.h"
#include "framework/ScriptedHost.h"
#include "framework/SystemReason.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "numbering/RunMessages.h"
#include "numbering/stamp/Stamp.h"
#include "numbering/stamp/StampMessages.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/InChild.h"
#include "support/RunPlanTest.h"
#include "support/ShortTurnWait.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Tests the decision on a page's output at three levels. First PublishingRule is called with plain
// values; then NumberPage runs on real files, one trouble at a time; last, NumberPages runs in a
// child process under a rising descriptor limit. The file tests put a known old text at each
// output name beforehand, so that reading the output afterwards tells a stamped copy, a plain copy
// and an untouched file apart.
TEST(PublishingRule, DecidesWhatMayReplaceAnOutput)
{
    constexpr auto S = StampResult::Stamped, U = StampResult::Unchanged, W = StampResult::WriteFailed;
    constexpr auto N = PageResult::Numbered, C = PageResult::CopiedUnnumbered, F = PageResult::Failed;
    struct Case {
        const char* what;
        bool carriesNumber;
        int readError;
        bool processable;
        StampResult stamp;
        PageResult result;
    };
    // The inputs count in the order of the fields. A page that carries no number is copied
    // whatever the rest says; then a read error fails the page, though its file is also not
    // processable; then a refused format is copied; the stamp's result decides only what remains.
    const Case cases[] = {
        {"stamped", true, 0, true, S, N},
        {"the stamp left the copy as it was", true, 0, true, U, F},
        {"the stamp's writes failed", true, 0, true, W, F},
        {"the list refused the file it read", true, 0, false, U, C},
        {"the file could not be read", true, EWOULDBLOCK, false, U, F},
        {"out of descriptors while reading", true, EMFILE, false, U, F},
        {"left unnumbered by the options", false, 0, true, U, C},
        {"left unnumbered, refused by the list", false, 0, false, U, C},
        {"left unnumbered, its file not read", false, ENOENT, false, U, C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PublishingRule(c.carriesNumber, c.readError, c.processable, c.stamp), c.result) << c.what;
}

// The starting recipe for pages that can take a number; cases change a single field, such as the
// mode or the depth, to reach another outcome.
EpsRecipe Grey(int width = 160, int height = 120)
{
    EpsRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    return recipe;
}

// Pages of a plan whose outputs are there from an earlier run, so that what a page's outcome
// did to its output shows.
class PublishTest : public RunPlanTest {
public:
    static constexpr const char* kOld = "the output of an earlier run";

    void SetUp() override { SetUpPlan(8); }

    // The page's source, with an earlier output at its name.
    std::string Source(int row, const EpsRecipe& recipe)
    {
        // The class name in front is needed: this method hides the inherited one, and a bare
        // Source would call itself without end.
        const std::string path = RunPlanTest::Source(row, recipe);
        WriteFile(OutputPath(doc, row), kOld);
        return path;
    }
    using RunPlanTest::dir;
    using RunPlanTest::doc;
};

TEST_F(PublishTest, EachOutcomeLeavesTheOutputAsTheRuleSays)
{
    struct Case {
        const char* what;
        std::function<std::string(PublishTest&)> prepare; // the page's source, on row 0
        PageResult result;
        // What the output holds afterwards: "stamped", "source" or "old".
        std::string holds;
        std::function<std::vector<std::string>(PublishTest&, const std::string& source)> messages;
    };
    const std::string output = OutputPath(doc, 0);
    const Case cases[] = {
        {"a grey page", [](PublishTest& t) { return t.Source(0, Grey()); }, PageResult::Numbered, "stamped",
         [](PublishTest&, const std::string&) { return std::vector<std::string>{}; }},
        {"a page the options leave unnumbered",
         [](PublishTest& t) {
             const std::string source = t.Source(0, Grey());
             t.doc.m_pages[0]->m_unnumbered = 1;
             return source;
         },
         PageResult::CopiedUnnumbered, "source",
         [](PublishTest&, const std::string&) { return std::vector<std::string>{}; }},
        {"an RGB page",
         [](PublishTest& t) {
             EpsRecipe rgb = Grey();
             rgb.mode = 3;
             return t.Source(0, rgb);
         },
         PageResult::CopiedUnnumbered, "source",
         [](PublishTest& t, const std::string& source) {
             return std::vector<std::string>{run_messages::NotProcessable(source, OutputPath(t.doc, 0))};
         }},
        {"a 16-bit grey page",
         [](PublishTest& t) {
             EpsRecipe deep = Grey();
             deep.bitsPerChannel = 16;
             return t.Source(0, deep);
         },
         PageResult::CopiedUnnumbered, "source",
         [](PublishTest& t, const std::string& source) {
             return std::vector<std::string>{run_messages::NotProcessable(source, OutputPath(t.doc, 0))};
         }},
        {"a page whose file another program held through the analysis, let go before the run",
         [](PublishTest& t) {
             const std::string path = t.dir.File("held.eps");
             WriteFile(path, BuildEps(Grey()).bytes);
             WriteFile(OutputPath(t.doc, 0), kOld);
             const ShortTurnWait wait;
             ExclusiveFile holder;
             EXPECT_TRUE(holder.Open(path, false));
             t.doc.AssignPaths(0, {path});
             RefreshRows(t.doc);
             return path; // released before the run, which reads it again
         },
         PageResult::Numbered, "stamped", [](PublishTest&, const std::string&) { return std::vector<std::string>{}; }},
        {"a page whose keyword is not in the file",
         [](PublishTest& t) {
             const std::string source = t.Source(0, Grey());
             t.doc.m_pages[0]->m_dataKeyword = "nowhere";
             return source;
         },
         PageResult::Failed, "old",
         [](PublishTest& t, const std::string& source) {
             return std::vector<std::string>{run_messages::KeywordNotFound(source, "nowhere"),
                                             run_messages::LeftAsItWas(0, OutputPath(t.doc, 0), 0)};
         }},
        {"a number too large to draw",
         [](PublishTest& t) {
             EpsRecipe fine = Grey();
             fine.dpi = 6000;
             t.doc.m_numbering.m_pointSize = 7200; // an em of 60000 pixels
             return t.Source(0, fine);
         },
         PageResult::Failed, "old",
         [](PublishTest& t, const std::string& source) {
             return std::vector<std::string>{stamp_messages::Mask(source, OutputPath(t.doc, 0), ENOMEM),
                                             run_messages::LeftAsItWas(0, OutputPath(t.doc, 0), ENOMEM)};
         }},
        {"a source gone since it was analysed",
         [](PublishTest& t) {
             const std::string source = t.Source(0, Grey());
             fs::remove(source);
             return source;
         },
         PageResult::Failed, "old",
         [](PublishTest& t, const std::string& source) {
             return std::vector<std::string>{run_messages::CopyFailed(source, OutputPath(t.doc, 0), ENOENT)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc.m_numbering = NumberingSettings{};
        doc.m_pages[0]->m_unnumbered = 0;
        const std::string source = c.prepare(*this);
        const PageOutcome outcome = NumberPage(doc, 0);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.messages, c.messages(*this, source));
        const std::string now = ReadFile(output);
        if (c.holds == "stamped") {
            // Stamped as an analysis reads the page now, as the run read a page held through
            // the analysis.
            doc.AnalysePage(0);
            EXPECT_TRUE(now == Stamped(0, source));
        } else if (c.holds == "source")
            EXPECT_TRUE(now == ReadFile(source));
        else
            EXPECT_EQ(now, kOld);
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator{}), 1) << "a copy was left";
    }
}

TEST_F(PublishTest, ASourceAnotherReaderHoldsForAMomentIsWaitedForAndNumbered)
{
    const std::string source = Source(0, Grey());
    auto holder = std::make_unique<ExclusiveFile>();
    // Taken only after Source has set the page up, so that the run, not the preparation, meets the
    // held file.
    ASSERT_TRUE(holder->Open(source, false)); // as another program's analysis holds it
    std::thread release([&] {
        // This has to stay shorter than the time a run waits for a held file, or the page would
        // fail instead of being numbered.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder->Close();
    });
    const PageOutcome outcome = NumberPage(doc, 0);
    // Joined before any check, as the thread uses the holder and a std::thread destroyed while
    // joinable ends the program.
    release.join();
    EXPECT_EQ(outcome.result, PageResult::Numbered);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_TRUE(ReadFile(OutputPath(doc, 0)) == Stamped(0, source));
}

// With few descriptors the copy, the font or the stamp fails at one point or another: whichever,
// each output holds its number, its source's bytes by design, or what it held before.
TEST_F(PublishTest, UnderADescriptorLimitEveryOutputIsRightOrAsItWas)
{
    std::vector<std::string> sources;
    for (int row = 0; row < 3; ++row)
        sources.push_back(Source(row, Grey(140 + row, 100)));
    EpsRecipe rgb = Grey();
    rgb.mode = 3;
    sources.push_back(Source(3, rgb));
    constexpr int kLimits = 26;
    // Each limit runs into its own folder, seeded with the earlier outputs.
    for (int k = 0; k < kLimits; ++k) {
        fs::create_directory(out + "/" + std::to_string(k));
        for (int row = 0; row < 4; ++row)
            WriteFile(out + "/" + std::to_string(k) + "/P00" + std::to_string(row + 1) + ".eps", kOld);
    }
    const std::string results = dir.File("results");
    const std::string failure = InChild([&]() -> std::string {
        std::ofstream record(results);
        {
            // The undefined-behaviour sanitizer checks a type the first time it meets it through
            // a pipe, which a descriptor limit refuses: one whole run beforehand, into a folder of
            // its own, meets the run's types (its threads, the stamp's reader and rooms) first.
            const std::string warm = dir.File("warm");
            fs::create_directory(warm);
            doc.m_outputFolder = warm;
            NumberPages(doc, 1, [](int, const PageOutcome&) {});
        }
        const long open = std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
        rlimit wide{};
        if (::getrlimit(RLIMIT_NOFILE, &wide) != 0)
            return "getrlimit failed";
        for (int k = 0; k < kLimits; ++k) {
            doc.m_outputFolder = out + "/" + std::to_string(k);
            // From below what is open now (no descriptor to spare) up to plenty.
            const rlimit limit{static_cast<rlim_t>(open - 2 + k), wide.rlim_max};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return "setrlimit failed";
            std::vector<int> kinds;
            NumberPages(doc, 1, [&](int, const PageOutcome& outcome) { kinds.push_back(int(outcome.result)); });
            if (::setrlimit(RLIMIT_NOFILE, &wide) != 0)
                return "setrlimit failed";
            for (int kind : kinds)
                record << kind << ' ';
            record << '\n';
        }
        return {};
    });
    ASSERT_EQ(failure, "");
    std::ifstream read(results);
    std::string line;
    int k = 0;
    bool anyFailed = false;
    for (; std::getline(read, line); ++k) {
        std::istringstream kinds(line);
        const std::string folder = out + "/" + std::to_string(k);
        int kind = 0;
        for (int row = 0; kinds >> kind; ++row) {
            SCOPED_TRACE("limit " + std::to_string(k) + ", page " + std::to_string(row + 1));
            const std::string now = ReadFile(folder + "/P00" + std::to_string(row + 1) + ".eps");
            switch (static_cast<PageResult>(kind)) {
            case PageResult::Numbered:
                EXPECT_TRUE(now == Stamped(row, sources[static_cast<std::size_t>(row)]));
                break;
            case PageResult::CopiedUnnumbered:
                EXPECT_EQ(row, 3);
                EXPECT_TRUE(now == ReadFile(sources[3]));
                break;
            default:
                anyFailed = true;
                EXPECT_EQ(now, kOld);
            }
        }
    }
    EXPECT_EQ(k, kLimits);
    EXPECT_TRUE(anyFailed) << "no limit was low enough to fail a page";
    // The widest limit numbers every page.
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(ReadFile(out + "/" + std::to_string(kLimits - 1) + "/P00" + std::to_string(row + 1) + ".eps") ==
                    Stamped(row, sources[static_cast<std::size_t>(row)]));
}

} // namespace
