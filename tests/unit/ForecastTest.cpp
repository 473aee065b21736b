// SPDX-License-Identifier: MIT
// The forecast of a page against what the run then does with it: one table of page kinds, each
// forecast as expected and each run's outcome the one forecast, with the output to match.
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "support/EpsBuilder.h"
#include "support/OtherProcessHolder.h"
#include "support/RunPlanTest.h"
#include "support/ShortTurnWait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Every other recipe here starts from this one and changes only what its kind needs, so what is
// not set, in any of them, keeps EpsRecipe's default.
EpsRecipe Grey()
{
    EpsRecipe recipe;
    recipe.width = 120;
    recipe.height = 90;
    return recipe;
}

// The table passes mode 3 for RGB and 4 for CMYK. Block size 1 stores the channels pixel by pixel.
EpsRecipe Colour(int mode)
{
    EpsRecipe recipe = Grey();
    recipe.mode = mode;
    recipe.blockSize = 1;
    return recipe;
}

// Only the depth differs from grey: one bit a sample, with the mode and block size left as they
// were.
EpsRecipe Bitmap()
{
    EpsRecipe recipe = Grey();
    recipe.bitsPerChannel = 1;
    return recipe;
}

// Encoding 2 writes the samples as ASCII hex digits instead of raw bytes.
EpsRecipe Hex()
{
    EpsRecipe recipe = Grey();
    recipe.encoding = 2;
    return recipe;
}

// The bytes with the first occurrence of from replaced.
std::string Replaced(std::string bytes, const std::string& from, const std::string& to)
{
    // The text must be present: find would otherwise give npos and replace would throw
    // std::out_of_range, which ends the test while the table is still being built. Callers include
    // the quotes in from, so that the quoted keyword is hit and not the bare word.
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
}

// The page's image ends a little before the header says; the header is whole.
std::string CutShort(const EpsRecipe& recipe)
{
    const EpsFile file = BuildEps(recipe);
    // This counts everything after the data offset, the trailer too. Keeping three quarters still
    // ends inside the samples while the trailer is shorter than a third of them: 120 x 90 grey
    // bytes are 10800, so up to 3600 bytes of trailer.
    const std::size_t image = file.bytes.size() - file.dataOffset;
    return file.bytes.substr(0, file.dataOffset + image * 3 / 4);
}

// Words make a failed comparison readable. The switch has no default, so a compiler can warn about
// a new enumerator, and NoFile leaves through the last return so that every path gives a value.
const char* Name(ForecastResult result)
{
    switch (result) {
    case ForecastResult::Numbered:
        return "numbered";
    case ForecastResult::CopiedUnnumbered:
        return "copied unnumbered";
    case ForecastResult::Failed:
        return "failed";
    case ForecastResult::NoFile:
        break;
    }
    return "no file";
}

// What the run's outcome is for a page of that forecast.
PageResult RunResultOf(ForecastResult result)
{
    switch (result) {
    case ForecastResult::Numbered:
        return PageResult::Numbered;
    case ForecastResult::CopiedUnnumbered:
        return PageResult::CopiedUnnumbered;
    case ForecastResult::Failed:
        return PageResult::Failed;
    case ForecastResult::NoFile:
        break;
    }
    return PageResult::NoFile;
}

// The table's lambdas reach these members through a Forecast&, which protected access from the
// derived test class would not allow, so they are made public here.
class Forecast : public RunPlanTest {
public:
    using RunPlanTest::Assign;
    using RunPlanTest::dir;
    using RunPlanTest::doc;
    using RunPlanTest::Source;

protected:
    void SetUp() override { SetUpPlan(12); }

public:
    // The bytes written to a file of the plan's folder and set on page row.
    std::string Bytes(int row, const std::string& bytes)
    {
        // File names count from one, so row 4 is page5.eps, and a later case on the same row
        // overwrites it.
        const std::string path = dir.File("page" + std::to_string(row + 1) + ".eps");
        WriteFile(path, bytes);
        Assign(row, path);
        return path;
    }
};

TEST_F(Forecast, EveryKindOfPageIsRunAsItsForecastSays)
{
    struct Case {
        const char* kind;
        PageFormats formats;
        int row;
        std::function<void(Forecast&, int)> make;
        ForecastResult expected;
    };
    using F = Forecast;
    // Both helpers return a closure that owns a copy of its argument, because make is called in
    // the loop, long after the parameter is gone.
    const auto recipe = [](EpsRecipe r) { return [r](F& t, int row) { t.Source(row, r); }; };
    const auto bytes = [](std::string b) { return [b](F& t, int row) { t.Bytes(row, b); }; };
    // Declared outside the table so that the hold outlasts make and covers both the forecast and
    // the run.
    std::unique_ptr<OtherProcessHolder> holder;
    const Case cases[] = {
        {"grey", PageFormats::Grey, 4, recipe(Grey()), ForecastResult::Numbered},
        {"RGB, grey pages only", PageFormats::Grey, 4, recipe(Colour(3)), ForecastResult::CopiedUnnumbered},
        {"RGB, every format", PageFormats::All, 4, recipe(Colour(3)), ForecastResult::Numbered},
        {"CMYK, every format", PageFormats::All, 5, recipe(Colour(4)), ForecastResult::Numbered},
        {"bitmap, grey pages only", PageFormats::Grey, 4, recipe(Bitmap()), ForecastResult::CopiedUnnumbered},
        {"bitmap, every format", PageFormats::All, 4, recipe(Bitmap()), ForecastResult::Numbered},
        {"hex, grey pages only", PageFormats::Grey, 4, recipe(Hex()), ForecastResult::CopiedUnnumbered},
        {"hex, every format", PageFormats::All, 4, recipe(Hex()), ForecastResult::Numbered},
        {"16-bit", PageFormats::All, 4,
         [](F& t, int row) {
             EpsRecipe r = Grey();
             r.bitsPerChannel = 16;
             t.Source(row, r);
         },
         ForecastResult::CopiedUnnumbered},
        {"read-only", PageFormats::Grey, 4,
         [](F& t, int row) {
             const std::string path = t.Source(row, Grey());
             // ASSERT_ needs a function returning void, and on failure it leaves only this lambda.
             // The source stays read-only through the run, which must number its output all the
             // same.
             ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
         },
         ForecastResult::Numbered},
        {"grey cut short", PageFormats::Grey, 4, bytes(CutShort(Grey())), ForecastResult::Failed},
        {"RGB cut short", PageFormats::All, 4, bytes(CutShort(Colour(3))), ForecastResult::Failed},
        {"hex cut short", PageFormats::All, 4, bytes(CutShort(Hex())), ForecastResult::Failed},
        {"keyword inside the header", PageFormats::Grey, 4,
         bytes(Replaced(BuildEps(Grey()).bytes, "\"beginimage\"", "\"beginimage  \"")), ForecastResult::Failed},
        {"keyword not in the file", PageFormats::Grey, 4,
         bytes(Replaced(BuildEps(Grey()).bytes, "\"beginimage\"", "\"startimage\"")), ForecastResult::Failed},
        {"empty keyword", PageFormats::Grey, 4, bytes(Replaced(BuildEps(Grey()).bytes, "\"beginimage\"", "\"\"")),
         ForecastResult::CopiedUnnumbered},
        {"missing", PageFormats::Grey, 4, [](F& t, int row) { t.Assign(row, t.dir.File("missing.eps")); },
         ForecastResult::Failed},
        {"held by another process", PageFormats::Grey, 4,
         [&holder](F& t, int row) {
             const std::string path = t.dir.File("held.eps");
             // The same bytes as the plain grey case, so the other process is the only reason left
             // to fail.
             WriteFile(path, BuildEps(Grey()).bytes);
             holder = std::make_unique<OtherProcessHolder>(path, false);
             ASSERT_TRUE(holder->Held());
             t.Assign(row, path);
         },
         ForecastResult::Failed},
        {"unmapped Windows path", PageFormats::Grey, 4,
         [](F& t, int row) {
             PageRecord& page = *t.doc.m_pages[static_cast<std::size_t>(row)];
             // The path and note are set by hand, so whatever analysis an earlier case left on
             // this row has to go first.
             page.ResetAnalysis();
             page.m_sourcePath = "C:\\jobs\\p005.eps";
             page.m_pathNote = "Windows のパスです：C:\\ に対応するフォルダーを設定してください";
         },
         ForecastResult::Failed},
        {"cover left unnumbered", PageFormats::Grey, 0,
         [](F& t, int row) {
             t.Source(row, Grey());
             t.doc.m_pages[0]->m_unnumbered = 1;
         },
         ForecastResult::CopiedUnnumbered},
        {"left unnumbered", PageFormats::Grey, 4,
         [](F& t, int row) {
             t.Source(row, Grey());
             t.doc.m_pages[4]->m_unnumbered = 1;
         },
         ForecastResult::CopiedUnnumbered},
        {"left unnumbered, hidden numbers on", PageFormats::Grey, 4,
         [](F& t, int row) {
             t.Source(row, Grey());
             t.doc.m_pages[4]->m_unnumbered = 1;
             // The same page as in the case before, but hidden numbers turn a plain copy into a
             // numbered output whose bytes must differ from the source.
             t.doc.m_numbering.m_hidden = true;
         },
         ForecastResult::Numbered},
        {"before the start page", PageFormats::Grey, 4,
         [](F& t, int row) {
             t.Source(row, Grey());
             // Row 4 is the fifth page, and an offset of -6 outweighs its place in the plan, so no
             // number falls on it.
             t.doc.m_numbering.m_numberOffset = -6;
         },
         ForecastResult::CopiedUnnumbered},
    };
    // Named so that it lives to the end of the test; an unnamed temporary would be gone before the
    // loop began.
    const ShortTurnWait shortWait;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The cases share one plan, so all rows are cleared and only the case's own row has a
        // source. Otherwise the RGB page on row 4 would still be there when CMYK uses row 5.
        for (std::uint32_t i = 0; i < doc.m_pageCount; ++i) {
            doc.m_pages[i]->m_sourcePath.clear();
            doc.m_pages[i]->m_unnumbered = 0;
        }
        // Hidden numbers and the offset set by one case must not reach the next. This comes before
        // make, which may change the settings again.
        doc.m_numbering = NumberingSettings{};
        doc.m_numbering.m_formats = c.formats;
        // A leftover output of the same name would make a failed page look as if it had been
        // written.
        fs::remove_all(out);
        fs::create_directory(out);
        holder.reset();
        c.make(*this, c.row);

        // Taken before the run, so it cannot depend on any output the run writes.
        const PageForecast forecast = ForecastPage(doc, c.row);
        EXPECT_STREQ(Name(forecast.result), Name(c.expected));
        // Ready in the list means numbered by the run, and nothing else does.
        EXPECT_EQ(forecast.row.processable && forecast.row.icon == RowIconReady,
                  c.expected == ForecastResult::Numbered ||
                      (c.expected == ForecastResult::CopiedUnnumbered && !forecast.refusedFormat && !forecast.damaged));
        // Holds both ways: a page with a drawn number gives no reason, and one without must give
        // one.
        EXPECT_EQ(forecast.reason.empty(), forecast.DrawnNumber().has_value()) << forecast.reason;

        ASSERT_TRUE(PrepareRun(doc).empty());
        PageOutcome outcome;
        // Outcomes of other rows are ignored. If the row were never reported, outcome would keep
        // its default value.
        NumberPages(doc, 1, [&](int row, const PageOutcome& o) {
            if (row == c.row)
                outcome = o;
        });
        // Compared with the forecast itself rather than the table, so the run is held to what was
        // foretold. The casts let a failure print plain numbers.
        EXPECT_EQ(static_cast<int>(outcome.result), static_cast<int>(RunResultOf(forecast.result)))
            << (outcome.messages.empty() ? std::string() : outcome.messages.front());
        const std::string output = OutputPath(doc, c.row);
        const std::string& source = doc.m_pages[static_cast<std::size_t>(c.row)]->m_sourcePath;
        switch (forecast.result) {
        case ForecastResult::Numbered:
            EXPECT_NE(ReadFile(output), ReadFile(source));
            // Numbering overwrites samples in place, so the bytes differ but the length may not.
            EXPECT_EQ(ReadFile(output).size(), fs::file_size(source));
            break;
        case ForecastResult::CopiedUnnumbered:
            EXPECT_EQ(ReadFile(output), ReadFile(source));
            break;
        // Failed and NoFile alike must leave nothing in the output folder, not even a partial
        // copy.
        default:
            EXPECT_FALSE(fs::exists(output));
            break;
        }
    }
}

} // namespace
