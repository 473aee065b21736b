// SPDX-License-Identifier: MIT
// The binding, the hidden numbers and the knockout in the plan file's options block (after the
// formats byte) and in the settings file: each alone and all together, read back by themselves.
#include "framework/Archive.h"
#include "framework/CException.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/PlanBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace {

// Checks that the later numbering options survive both storage forms, the plan file and the
// settings file, and that defaults leave no trace in either. A document is serialized to bytes and
// compared with a plan built by hand, then loaded into a second document and stored again. The
// expected bytes come from a separate writer here, so a mistake made alike in the document's
// reading and writing still shows. One shared table pairs a change to the settings with the fields
// it should store, and both kinds of test run through it.
std::string Store(CFoliotagDoc& doc)
{
    CArchive archive;
    doc.Serialize(archive);
    return archive.Buffer();
}

// The name given to the archive is the one a failed load reports; the test of the short block
// relies on it.
void Load(CFoliotagDoc& doc, const std::string& bytes)
{
    CArchive in(bytes, "book.dai");
    doc.Serialize(in);
}

void Put32(std::string& out, std::uint32_t v)
{
    // Low byte first, whatever the machine's own order: 65 is written as 41 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The fields as stored, with the defaults that a new document writes. A test names just the field
// it changes, and the others still appear in the block. The size is in tenths, so 50 stands for
// 5.0.
struct Hidden {
    std::uint8_t formats = 0, binding = 0, on = 0;
    std::int32_t size = 50;
    float gutter = 3.0f, y = 50.0f;
    std::uint8_t knockout = 0;
};

// The version 2 and 3 fields written byte by byte, apart from the document's writer.
std::string LaterFields(const Hidden& h)
{
    // The order is the file format. The formats byte is all that version 2 adds; version 3 goes on
    // with two bytes, three 32-bit values and the knockout byte, 16 bytes in all.
    std::string out(1, static_cast<char>(h.formats));
    out.push_back(static_cast<char>(h.binding));
    out.push_back(static_cast<char>(h.on));
    Put32(out, static_cast<std::uint32_t>(h.size));
    // The float's bits are copied as they are. A plain cast would turn 4.5 into the integer 4.
    Put32(out, std::bit_cast<std::uint32_t>(h.gutter));
    Put32(out, std::bit_cast<std::uint32_t>(h.y));
    out.push_back(static_cast<char>(h.knockout));
    return out;
}

OptionsBlock Block(std::uint32_t version, std::string later, std::int32_t offset = 0,
                   std::vector<std::uint32_t> unnumbered = {})
{
    OptionsBlock block;
    block.version = version;
    block.offset = offset;
    block.unnumbered = std::move(unnumbered);
    block.later = std::move(later);
    return block;
}

// One change told twice: as a call on the settings and as the bytes it must lead to.
struct Setting {
    const char* what;
    std::function<void(NumberingSettings&)> set;
    Hidden stored;
};

std::vector<Setting> Settings()
{
    // Each entry differs from the defaults in one field, so a failure points to that field.
    // Applied one after another they add up, except that the last knockout, Always, replaces Auto.
    return {
        {"binding left", [](NumberingSettings& s) { s.m_binding = Binding::Left; }, {.binding = 1}},
        {"hidden on", [](NumberingSettings& s) { s.m_hidden = true; }, {.on = 1}},
        {"hidden size 6.5", [](NumberingSettings& s) { s.m_hiddenSize = 65; }, {.size = 65}},
        {"hidden gutter 4.5", [](NumberingSettings& s) { s.m_hiddenGutter = 4.5f; }, {.gutter = 4.5f}},
        {"hidden y 30", [](NumberingSettings& s) { s.m_hiddenY = 30.0f; }, {.y = 30.0f}},
        {"knockout auto", [](NumberingSettings& s) { s.m_knockout = Knockout::Auto; }, {.knockout = 1}},
        {"knockout always", [](NumberingSettings& s) { s.m_knockout = Knockout::Always; }, {.knockout = 2}},
    };
}

// Compares the later options and the formats, not the fonts or positions. The floats are compared
// exactly, which works because values such as 4.5 and 62.5 have no rounding error in binary.
void ExpectSame(const NumberingSettings& a, const NumberingSettings& b, const char* what)
{
    EXPECT_EQ(a.m_binding, b.m_binding) << what;
    EXPECT_EQ(a.m_hidden, b.m_hidden) << what;
    EXPECT_EQ(a.m_hiddenSize, b.m_hiddenSize) << what;
    EXPECT_EQ(a.m_hiddenGutter, b.m_hiddenGutter) << what;
    EXPECT_EQ(a.m_hiddenY, b.m_hiddenY) << what;
    EXPECT_EQ(a.m_knockout, b.m_knockout) << what;
    EXPECT_EQ(a.m_formats, b.m_formats) << what;
}

TEST(HiddenOptionsFile, EachSettingIsWrittenAsVersion3AndReadBack)
{
    for (const Setting& setting : Settings()) {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(8);
        setting.set(doc.m_numbering);
        const std::string bytes = Store(doc);
        PlanRecipe recipe = NewPlanRecipe(8);
        // A single changed setting is enough to write version 3 with its full set of fields; the
        // unchanged ones are stored at their defaults.
        recipe.options = Block(3, LaterFields(setting.stored));
        // The comparison covers the whole plan, so it also catches a change outside the options
        // block.
        EXPECT_EQ(bytes, BuildPlan(recipe)) << setting.what;
        // The original reader stops where the block begins.
        EXPECT_EQ(ReadOriginalPlan(bytes), ReadOriginalPlan(BuildPlan(NewPlanRecipe(8)))) << setting.what;

        CFoliotagDoc loaded(host);
        Load(loaded, bytes);
        ExpectSame(loaded.m_numbering, doc.m_numbering, setting.what);
        // Storing the loaded document gives the same bytes again, so nothing was lost or altered
        // on the way through.
        EXPECT_EQ(Store(loaded), bytes) << setting.what;
    }
}

TEST(HiddenOptionsFile, AllTogetherWithTheVersion1FieldsAndTheFormatsByteAsRead)
{
    // None of these equals its default, so a field that is skipped on reading cannot pass
    // unnoticed.
    Hidden all{.formats = 1, .binding = 1, .on = 1, .size = 42, .gutter = 2.5f, .y = 62.5f, .knockout = 1};
    PlanRecipe recipe = NewPlanRecipe(12);
    // The version 1 fields are an offset of -2 and a list with row 5 left unnumbered; rows count
    // from 0, so this is m_pages[5].
    recipe.options = Block(3, LaterFields(all), -2, {5});
    const std::string bytes = BuildPlan(recipe);
    ScriptedHost host;
    CFoliotagDoc doc(host);
    Load(doc, bytes);
    const NumberingSettings& s = doc.m_numbering;
    EXPECT_EQ(s.m_numberOffset, -2);
    EXPECT_EQ(doc.m_pages[5]->m_unnumbered, 1);
    EXPECT_EQ(s.m_formats, PageFormats::All);
    EXPECT_EQ(s.m_binding, Binding::Left);
    EXPECT_TRUE(s.m_hidden);
    EXPECT_EQ(s.m_hiddenSize, 42);
    EXPECT_EQ(s.m_hiddenGutter, 2.5f);
    EXPECT_EQ(s.m_hiddenY, 62.5f);
    EXPECT_EQ(s.m_knockout, Knockout::Auto);
    EXPECT_EQ(Store(doc), bytes);

    // The formats byte alone is written as version 2, nothing after it.
    CFoliotagDoc formats(host);
    formats.SetUpPages(12);
    formats.m_numbering.m_formats = PageFormats::All;
    PlanRecipe two = NewPlanRecipe(12);
    // The smallest version that holds the settings is written: with just the formats changed, the
    // block is version 2 and ends after this one byte.
    two.options = Block(2, std::string(1, '\x01'));
    EXPECT_EQ(Store(formats), BuildPlan(two));
    CFoliotagDoc readTwo(host);
    Load(readTwo, BuildPlan(two));
    EXPECT_EQ(readTwo.m_numbering.m_formats, PageFormats::All);
    // Reading a version 2 block leaves the hidden settings at their defaults, so storing it again
    // has no reason to move to version 3.
    EXPECT_FALSE(readTwo.m_numbering.HasHiddenSettings());
}

TEST(HiddenOptionsFile, DefaultsLeaveThePlanByteIdenticalAndAShortBlockIsRefused)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(8);
    const std::string original = Store(doc);
    EXPECT_EQ(original, BuildPlan(NewPlanRecipe(8)));
    for (const Setting& setting : Settings())
        setting.set(doc.m_numbering);
    // Makes sure that the settings did alter the file; otherwise the equality at the end would
    // hold without showing anything.
    EXPECT_NE(Store(doc), original);
    doc.m_numbering = NumberingSettings{};
    CFoliotagDoc fresh(host);
    fresh.SetUpPages(8);
    // These eight fields are taken from a fresh document, so the final comparison does not depend
    // on what a bare NumberingSettings holds for the font and the positions.
    doc.m_numbering.m_numberFont = fresh.m_numbering.m_numberFont;
    doc.m_numbering.m_pointSize = fresh.m_numbering.m_pointSize;
    doc.m_numbering.m_vertY = fresh.m_numbering.m_vertY;
    doc.m_numbering.m_leftX = fresh.m_numbering.m_leftX;
    doc.m_numbering.m_centerX = fresh.m_numbering.m_centerX;
    doc.m_numbering.m_rightX = fresh.m_numbering.m_rightX;
    doc.m_numbering.m_borderPercent = fresh.m_numbering.m_borderPercent;
    doc.m_numbering.m_placementMode = fresh.m_numbering.m_placementMode;
    EXPECT_EQ(Store(doc), original);

    // A version 3 block cut inside its own fields names the file.
    PlanRecipe cut = NewPlanRecipe(8);
    // Nine bytes hold the formats, binding and on bytes and the four of the size, then just two of
    // the gutter's four. The reader runs out in the middle of a value.
    cut.options = Block(3, LaterFields({.on = 1}).substr(0, 9));
    CFoliotagDoc refused(host);
    try {
        Load(refused, BuildPlan(cut));
        // Reached only if the load accepted the short block; a refusal leaves the try block before
        // it.
        ADD_FAILURE() << "a short version 3 block was read";
    } catch (const CException& e) {
        EXPECT_EQ(e.File(), "book.dai");
    }
}

TEST(HiddenOptionsFile, TheSettingsFileKeepsEachSettingAloneAndTogether)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc plainDoc(host);
    const std::string plain = dir.File("plain.non");
    plainDoc.WriteSettings(plain);
    // With defaults neither the keys nor their section are written, which makes this file useful
    // below as one without a numbering section.
    EXPECT_EQ(ReadFile(plain).find("Binding"), std::string::npos);
    EXPECT_EQ(ReadFile(plain).find("[numbering]"), std::string::npos);

    auto roundTrip = [&](const std::function<void(NumberingSettings&)>& set, const char* what) {
        CFoliotagDoc doc(host);
        set(doc.m_numbering);
        const std::string path = dir.File("set.non");
        // Starts without a file, so a key found below was written in this round and not left by
        // the one before.
        std::remove(path.c_str());
        doc.WriteSettings(path);
        const std::string text = ReadFile(path);
        // One changed setting brings all six keys into the file, as it brings the full block into
        // the plan.
        for (const char* key : {"Binding=", "Hidden=", "HiddenSize=", "HiddenGutter=", "HiddenY=", "Knockout="})
            EXPECT_NE(text.find(key), std::string::npos) << what << ": " << key;
        CFoliotagDoc loaded(host);
        loaded.LoadSettings(path);
        ExpectSame(loaded.m_numbering, doc.m_numbering, what);
        // A file without the numbering section leaves them as they were.
        loaded.LoadSettings(plain);
        ExpectSame(loaded.m_numbering, doc.m_numbering, what);
    };
    for (const Setting& setting : Settings())
        roundTrip(setting.set, setting.what);
    roundTrip(
        [](NumberingSettings& s) {
            // Applies the whole table to one document, so the settings are also tested side by
            // side.
            for (const Setting& setting : Settings())
                setting.set(s);
        },
        "all together");

    // The words as a person writes them.
    const std::string typed = dir.File("typed.non");
    WriteFile(typed, "[numbering]\r\nBinding=left\r\nHidden=on\r\nHiddenSize=7.5\r\nHiddenGutter=2\r\nHiddenY=40\r\n"
                     "Knockout=always\r\n");
    CFoliotagDoc doc(host);
    doc.LoadSettings(typed);
    EXPECT_EQ(doc.m_numbering.m_binding, Binding::Left);
    EXPECT_TRUE(doc.m_numbering.m_hidden);
    // The file holds the size in points and the document in tenths: 7.5 becomes 75.
    EXPECT_EQ(doc.m_numbering.m_hiddenSize, 75);
    EXPECT_EQ(doc.m_numbering.m_hiddenGutter, 2.0f);
    EXPECT_EQ(doc.m_numbering.m_hiddenY, 40.0f);
    EXPECT_EQ(doc.m_numbering.m_knockout, Knockout::Always);
    // Words it does not know leave each setting as it was, and are named by their keys.
    const NumberingSettings before = doc.m_numbering;
    // HiddenGutter and HiddenY are absent here. An absent key keeps its value without a note, so
    // four notes are expected for the four words.
    WriteFile(typed, "[numbering]\r\nBinding=top\r\nHidden=yes\r\nHiddenSize=-3\r\nKnockout=sometimes\r\n");
    const auto notes = doc.LoadSettings(typed);
    ExpectSame(doc.m_numbering, before, "unknown words");
    // Stops the test if the number differs, since the lines below index up to notes[3].
    ASSERT_EQ(notes.size(), 4u);
    // The note ends with the value that stays in force, written as in the file: the kept 75
    // appears as 7.5. The notes come in the order of the keys.
    EXPECT_EQ(notes[0].english, "[numbering] Binding: could not read \"top\"; used left");
    EXPECT_EQ(notes[1].english, "[numbering] Hidden: could not read \"yes\"; used on");
    EXPECT_EQ(notes[2].english, "[numbering] HiddenSize: could not read \"-3\"; used 7.5");
    EXPECT_EQ(notes[3].english, "[numbering] Knockout: could not read \"sometimes\"; used always");
}

} // namespace
