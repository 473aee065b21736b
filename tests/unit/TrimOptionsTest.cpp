// SPDX-License-Identifier: MIT
// The trim, the bleed and the preflight's settings in the plan file's options block (version 4,
// after the hidden-number fields) and in the settings file; the trim's names and the guess of a
// trim from an image's size.
#include "framework/Archive.h"
#include "framework/CException.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "settings/PlacementDialog.h"
#include "settings/TrimSize.h"
#include "support/PlanBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace {

// Serialize runs in both directions: on an archive made without input it writes, and the buffer
// then holds the plan file's bytes. Load passes bytes to the constructor and so makes the same
// method read.
std::string Store(CFoliotagDoc& doc)
{
    CArchive archive;
    doc.Serialize(archive);
    return archive.Buffer();
}

// The name given here is the one a CException from the read must carry, which the short block test
// checks with File().
void Load(CFoliotagDoc& doc, const std::string& bytes)
{
    CArchive in(bytes, "book.dai");
    doc.Serialize(in);
}

// Lowest byte first, whatever the machine's own order: 350 is 0x15E and goes out as 5E 01 00 00.
void Put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The initial values equal the settings' defaults, the safe margin's 5 included, so a row of the
// table below names just the fields its setting changes.
struct Trim {
    float width = 0, height = 0, bleed = 0, safe = 5;
    std::uint8_t style = 0;
    std::int32_t minDpi = 0, minBitmapDpi = 0;
};

// The version 2, 3 and 4 fields written byte by byte, apart from the document's writer; the
// formats and the hidden number at their defaults.
std::string LaterFields(const Trim& t)
{
    // The length 15 has to be given, since a string made from the bare literal would end at its
    // first zero byte. With the single zero in front, the fields before the trim take 16 bytes.
    std::string out = std::string(1, '\0') + std::string("\0\0\x32\0\0\0\0\0\x40\x40\0\0\x48\x42\0", 15);
    // Floats are stored as their bit patterns; a plain conversion to an integer would turn 182.5
    // into 182. From here come four floats, one style byte and two integers, 25 bytes, so the
    // whole is 41 bytes long.
    Put32(out, std::bit_cast<std::uint32_t>(t.width));
    Put32(out, std::bit_cast<std::uint32_t>(t.height));
    Put32(out, std::bit_cast<std::uint32_t>(t.bleed));
    Put32(out, std::bit_cast<std::uint32_t>(t.safe));
    out.push_back(static_cast<char>(t.style));
    Put32(out, static_cast<std::uint32_t>(t.minDpi));
    Put32(out, static_cast<std::uint32_t>(t.minBitmapDpi));
    return out;
}

// One change to the settings, paired with the values the file must then hold. The pair is written
// out by hand, so the expected bytes don't depend on the code under test.
struct Setting {
    const char* what;
    std::function<void(NumberingSettings&)> set;
    Trim stored;
};

OptionsBlock Block(std::string later)
{
    OptionsBlock block;
    block.version = 4;
    block.later = std::move(later);
    return block;
}

// Shared by the plan file's test and the settings file's test. Each row but the last moves one
// setting or the trim's pair, so a failure names the field; the last moves all of them and shows
// up fields that change places.
std::vector<Setting> Settings()
{
    return {
        {"trim A4",
         [](NumberingSettings& s) { s.m_trimWidth = 210, s.m_trimHeight = 297; },
         {.width = 210, .height = 297}},
        {"bleed 3", [](NumberingSettings& s) { s.m_bleed = 3; }, {.bleed = 3}},
        {"safe margin 3", [](NumberingSettings& s) { s.m_safeMargin = 3; }, {.safe = 3}},
        {"saddle stitched", [](NumberingSettings& s) { s.m_bindingStyle = BindingStyle::Saddle; }, {.style = 1}},
        {"at least 350 dpi", [](NumberingSettings& s) { s.m_minDpi = 350; }, {.minDpi = 350}},
        {"bitmaps at least 1200 dpi", [](NumberingSettings& s) { s.m_minBitmapDpi = 1200; }, {.minBitmapDpi = 1200}},
        {"all",
         [](NumberingSettings& s) {
             // The fractions are halves, which a float holds exactly, so ExpectSame can compare
             // with EXPECT_EQ and no tolerance.
             s.m_trimWidth = 182.5f, s.m_trimHeight = 257, s.m_bleed = 5, s.m_safeMargin = 4.5f;
             s.m_bindingStyle = BindingStyle::Saddle, s.m_minDpi = 300, s.m_minBitmapDpi = 600;
         },
         {182.5f, 257, 5, 4.5f, 1, 300, 600}},
    };
}

void ExpectSame(const NumberingSettings& a, const NumberingSettings& b, const char* what)
{
    EXPECT_EQ(a.m_trimWidth, b.m_trimWidth) << what;
    EXPECT_EQ(a.m_trimHeight, b.m_trimHeight) << what;
    EXPECT_EQ(a.m_bleed, b.m_bleed) << what;
    EXPECT_EQ(a.m_safeMargin, b.m_safeMargin) << what;
    EXPECT_EQ(a.m_bindingStyle, b.m_bindingStyle) << what;
    EXPECT_EQ(a.m_minDpi, b.m_minDpi) << what;
    EXPECT_EQ(a.m_minBitmapDpi, b.m_minBitmapDpi) << what;
}

} // namespace

TEST(TrimOptions, EachSettingIsWrittenAsVersion4AndReadBack)
{
    for (const Setting& setting : Settings()) {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(8);
        setting.set(doc.m_numbering);
        const std::string bytes = Store(doc);
        // The page count has to match SetUpPages above, as the whole files are compared and not
        // just their options blocks.
        PlanRecipe recipe = NewPlanRecipe(8);
        recipe.options = Block(LaterFields(setting.stored));
        // Comparing with bytes built apart from the writer catches a layout that Serialize writes
        // and reads wrongly in the same way, which the round trip below would pass.
        EXPECT_EQ(bytes, BuildPlan(recipe)) << setting.what;
        // The original reader stops where the block begins.
        EXPECT_EQ(ReadOriginalPlan(bytes), ReadOriginalPlan(BuildPlan(NewPlanRecipe(8)))) << setting.what;

        CFoliotagDoc loaded(host);
        Load(loaded, bytes);
        ExpectSame(loaded.m_numbering, doc.m_numbering, setting.what);
        // Storing the loaded document again also covers what ExpectSame doesn't compare: anything
        // the read dropped or altered would change the bytes.
        EXPECT_EQ(Store(loaded), bytes) << setting.what;
    }
}

TEST(TrimOptions, AShortVersion4BlockIsRefusedNamingTheFile)
{
    PlanRecipe cut = NewPlanRecipe(8);
    // Of the 41 bytes 30 are kept: 16 of earlier fields, 12 for width, height and bleed, and 2 of
    // the safe margin's 4, so the block ends inside a number.
    cut.options = Block(LaterFields({.width = 210}).substr(0, 30));
    ScriptedHost host;
    CFoliotagDoc refused(host);
    try {
        Load(refused, BuildPlan(cut));
        ADD_FAILURE() << "a short version 4 block was read";
    } catch (const CException& e) {
        EXPECT_EQ(e.File(), "book.dai");
        EXPECT_NE(std::string(e.what()).find("too short for its version"), std::string::npos) << e.what();
    }
}

TEST(TrimOptions, TheSettingsFileKeepsEachSettingAndLeavesThemOutAtTheirDefaults)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc plainDoc(host);
    const std::string plain = dir.File("plain.non");
    plainDoc.WriteSettings(plain);
    EXPECT_EQ(ReadFile(plain).find("Trim"), std::string::npos);

    for (const Setting& setting : Settings()) {
        CFoliotagDoc doc(host);
        setting.set(doc.m_numbering);
        // Every round writes to the same path, so a value left over from the round before would be
        // read back and fail the comparison.
        const std::string path = dir.File("trim.non");
        doc.WriteSettings(path);
        CFoliotagDoc read(host);
        EXPECT_TRUE(read.LoadSettings(path).empty()) << setting.what;
        ExpectSame(read.m_numbering, doc.m_numbering, setting.what);
    }
    // A name that is no size, and a negative bleed, are said and leave the settings as they were.
    const std::string bad = dir.File("bad.non");
    WriteFile(bad, "[numbering]\r\nTrim=A9\r\nBleed=-3\r\nBindingStyle=spiral\r\nMinDpi=lots\r\n");
    CFoliotagDoc read(host);
    // These differ from the defaults, so settings left alone can be told from settings reset. The
    // note on the trim also names the value kept, and 210 x 297 reads there as A4.
    read.m_numbering.m_trimWidth = 210, read.m_numbering.m_trimHeight = 297, read.m_numbering.m_bleed = 3;
    const auto notes = read.LoadSettings(bad);
    // One note for each of the four bad lines. It is an ASSERT because the next line indexes the
    // list.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].english, "[numbering] Trim: could not read \"A9\"; used A4");
    EXPECT_EQ(read.m_numbering.m_bleed, 3.0f);
    EXPECT_EQ(read.m_numbering.m_trimWidth, 210.0f);
    EXPECT_EQ(read.m_numbering.m_bindingStyle, BindingStyle::Perfect);
}

TEST(TrimOptions, SizesAreKnownByNameOrInMillimetres)
{
    struct Case {
        const char* name;
        std::optional<std::pair<float, float>> size;
    };
    // Letter case doesn't matter, and x, X and × all separate the two numbers. A plain B5 or B6
    // means the JIS size; the ISO one needs its suffix. An empty size marks a name that must be
    // refused.
    const Case cases[] = {
        {"A4", std::pair{210.f, 297.f}},
        {"a5", std::pair{148.f, 210.f}},
        {"B5", std::pair{182.f, 257.f}},
        {"B5-JIS", std::pair{182.f, 257.f}},
        {"b5-iso", std::pair{176.f, 250.f}},
        {"B6", std::pair{128.f, 182.f}},
        {"B6-ISO", std::pair{125.f, 176.f}},
        {"182x257", std::pair{182.f, 257.f}},
        {"100.5X200", std::pair{100.5f, 200.f}},
        {"148×210", std::pair{148.f, 210.f}},
        {"A9", std::nullopt},
        {"0x297", std::nullopt},
        {"210x", std::nullopt},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"-5x10", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto trim = TrimFromName(c.name);
        // Once both sides agree on having a value, the check of trim alone also covers reading
        // c.size.
        ASSERT_EQ(trim.has_value(), c.size.has_value()) << c.name;
        if (trim) {
            EXPECT_EQ(trim->width, c.size->first) << c.name;
            EXPECT_EQ(trim->height, c.size->second) << c.name;
        }
    }
    // The way back gives one fixed spelling: 182 x 257 is B5-JIS, never the short B5. A size
    // without a name is written as its numbers, and no trim as an empty text.
    EXPECT_EQ(TrimName(210, 297), "A4");
    EXPECT_EQ(TrimName(182, 257), "B5-JIS");
    EXPECT_EQ(TrimName(100.5f, 200), "100.5x200");
    EXPECT_EQ(TrimName(0, 0), "");
}

TEST(TrimOptions, AnImageOfAStandardSizePlusBleedIsRecognised)
{
    struct Case {
        int width, height, dpi;
        const char* name;
        float bleed;
    };
    // A4 with 3 mm at 350 dpi: 216 x 303 mm = 2976.4 x 4175.2 pixels.
    const Case cases[] = {
        {2976, 4175, 350, "A4", 3},     {2977, 4176, 350, "A4", 3},  {2894, 4093, 350, "A4", 0},
        {2591, 3624, 350, "B5-JIS", 3}, {1866, 2598, 300, "A5", 5},  {5953, 8350, 700, "A4", 3},
        {2979, 4175, 350, nullptr, 0},  {2976, 4175, 0, nullptr, 0}, {1000, 1000, 350, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The bleed counts on both sides, 210 + 2 x 3 = 216 mm. A pixel of rounding is allowed, so
        // 2977 still passes for 2976.4, while 2979, 2.6 pixels over, gives no guess; nor does a
        // resolution of 0.
        const auto guess = GuessTrim(c.width, c.height, c.dpi);
        ASSERT_EQ(guess.has_value(), c.name != nullptr) << c.width << "x" << c.height;
        if (guess) {
            EXPECT_EQ(guess->name, c.name) << c.width;
            EXPECT_EQ(guess->bleed, c.bleed) << c.width;
        }
    }
}

TEST(TrimOptions, ThePlacementDialogShowsAndSetsTheTrimTheBleedTheStyleAndTheMargin)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(8);
    // A text that is no size keeps the dialog open with a message; then B5 with 3 mm of bleed.
    ScriptedHost::DialogScript wrong;
    wrong.texts = {{CPlacementDlg::kTrimId, "A9"}};
    ScriptedHost::DialogScript right;
    right.texts = {{CPlacementDlg::kTrimId, "b5"}, {CPlacementDlg::kBleedId, "3"}, {CPlacementDlg::kSafeMarginId, "4"}};
    right.selections = {{CPlacementDlg::kBindingStyleId, 1}};
    // The scripts are used in order. The refused text doesn't close the dialog, so both answer the
    // same one, and a single record with one validation message is left.
    host.dialogs = {wrong, right};
    doc.EditPlacement();
    ASSERT_EQ(host.records.size(), 1u);
    EXPECT_EQ(host.records[0].openingTexts.at(CPlacementDlg::kTrimId), "");
    EXPECT_EQ(host.records[0].openingTexts.at(CPlacementDlg::kSafeMarginId), "5");
    ASSERT_EQ(host.records[0].validationMessages.size(), 1u);
    EXPECT_NE(host.records[0].validationMessages[0].find("仕上がり"), std::string::npos);
    const NumberingSettings& s = doc.m_numbering;
    EXPECT_EQ(s.m_trimWidth, 182.0f);
    EXPECT_EQ(s.m_trimHeight, 257.0f);
    EXPECT_EQ(s.m_bleed, 3.0f);
    EXPECT_EQ(s.m_safeMargin, 4.0f);
    EXPECT_EQ(s.m_bindingStyle, BindingStyle::Saddle);

    // Shown again as set; emptied, the trim goes.
    ScriptedHost::DialogScript none;
    // Only the trim is scripted, so the other fields go back as they were shown: the bleed stays 3
    // though the trim it belonged to is gone.
    none.texts = {{CPlacementDlg::kTrimId, ""}};
    host.dialogs = {none};
    doc.EditPlacement();
    // The field is filled from the stored size and not from what was typed, so b5 comes back as
    // B5-JIS.
    EXPECT_EQ(host.records[1].openingTexts.at(CPlacementDlg::kTrimId), "B5-JIS");
    EXPECT_EQ(host.records[1].openingTexts.at(CPlacementDlg::kBleedId), "3");
    EXPECT_EQ(host.records[1].openingSelections.at(CPlacementDlg::kBindingStyleId), 1);
    EXPECT_FALSE(doc.m_numbering.HasTrim());
    EXPECT_EQ(doc.m_numbering.m_bleed, 3.0f);
}
