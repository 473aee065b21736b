// SPDX-License-Identifier: MIT
// The numbering options in the plan file's extension block and in the settings file's own
// section: written only when set, read back whole, passed by by readers that do not know them.
#include "framework/Archive.h"
#include "framework/CException.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/PlanBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string Store(CFoliotagDoc& doc)
{
    CArchive archive;
    doc.Serialize(archive);
    return archive.Buffer();
}

void Load(CFoliotagDoc& doc, const std::string& bytes)
{
    CArchive in(bytes, "magazine.dai");
    doc.Serialize(in);
}

// A 40-page magazine: covers unnumbered, the body from 1 on page 5, pages 12 and 30 blank.
PlanRecipe Magazine()
{
    PlanRecipe recipe = NewPlanRecipe(40);
    recipe.options =
        OptionsBlock{.offset = -4, .align = 1, .flags = 0, .unnumbered = {0, 1, 11, 29, 38, 39}, .later = {}};
    return recipe;
}

void SetMagazine(CFoliotagDoc& doc)
{
    doc.SetUpPages(40);
    doc.m_numbering.m_numberOffset = -4;
    doc.m_numbering.m_numberAlign = NumberAlign::Centre;
    for (int row : {0, 1, 11, 29, 38, 39})
        doc.m_pages[static_cast<std::size_t>(row)]->m_unnumbered = 1;
}

TEST(PlanOptionsFile, APlanWithoutOptionsKeepsTheOriginalBytes)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    EXPECT_EQ(Store(doc), BuildPlan(NewPlanRecipe(4)));
    EXPECT_EQ(Store(doc).size(), 103u);
    // Options set and then set back leave nothing behind.
    doc.m_numbering.m_numberOffset = 3;
    doc.m_numbering.m_numberAlign = NumberAlign::Right;
    doc.m_pages[2]->m_unnumbered = 1;
    EXPECT_GT(Store(doc).size(), 103u);
    doc.m_numbering.m_numberOffset = 0;
    doc.m_numbering.m_numberAlign = NumberAlign::Left;
    doc.m_pages[2]->m_unnumbered = 0;
    EXPECT_EQ(Store(doc), BuildPlan(NewPlanRecipe(4)));
}

TEST(PlanOptionsFile, TheOptionsAreWrittenAfterTheLastPageAndReadBack)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    SetMagazine(doc);
    const std::string bytes = Store(doc);
    EXPECT_EQ(bytes, BuildPlan(Magazine()));

    CFoliotagDoc loaded(host);
    Load(loaded, bytes);
    EXPECT_EQ(loaded.m_numbering.m_numberOffset, -4);
    EXPECT_EQ(loaded.m_numbering.m_numberAlign, NumberAlign::Centre);
    EXPECT_FALSE(loaded.m_numbering.m_namesByNumber);
    for (std::uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(loaded.m_pages[i]->m_unnumbered != 0, i < 2 || i == 11 || i == 29 || i >= 38) << i;
    EXPECT_EQ(Store(loaded), bytes);

    loaded.m_numbering.m_namesByNumber = true;
    loaded.m_numbering.m_numberAlign = NumberAlign::Outside;
    PlanRecipe changed = Magazine();
    changed.options->flags = 1;
    changed.options->align = 3;
    EXPECT_EQ(Store(loaded), BuildPlan(changed));
}

TEST(PlanOptionsFile, AReaderOfTheOriginalLayoutReadsAPlanWithTheBlockAsBefore)
{
    PlanRecipe plain = Magazine();
    plain.options.reset();
    PlanRecipe later = Magazine();
    // A version this reader does not know: the fields of the versions it knows, at their
    // defaults, then more.
    later.options->version = 9;
    later.options->later = std::string("\0", 1) + std::string("\0\0\x32\0\0\0\0\0\x40\x40\0\0\x48\x42\0", 15) +
                           std::string(12, '\0') + std::string("\0\0\xa0\x40", 4) + std::string(9, '\0') +
                           std::string("\x07\x00\x00\x00 more", 9);
    const std::string without = BuildPlan(plain);
    for (const PlanRecipe& recipe : {Magazine(), later}) {
        const std::string with = BuildPlan(recipe);
        // The original reader stops where the block begins and takes the same fields.
        EXPECT_EQ(ReadOriginalPlan(with), ReadOriginalPlan(without));
        EXPECT_EQ(ReadOriginalPlan(with).end, without.size());

        // This reader takes the same fields, and the options; later fields are passed by.
        ScriptedHost host;
        CFoliotagDoc a(host), b(host);
        Load(a, with);
        Load(b, without);
        EXPECT_EQ(a.m_numbering.m_numberOffset, -4);
        EXPECT_EQ(b.m_numbering.m_numberOffset, 0);
        EXPECT_EQ(a.m_pages[11]->m_unnumbered, 1);
        a.m_numbering.m_numberOffset = 0;
        a.m_numbering.m_numberAlign = NumberAlign::Left;
        for (std::uint32_t i = 0; i < 40; ++i)
            a.m_pages[i]->m_unnumbered = 0;
        // What a later version added stays, in a block of its version, after the defaults.
        PlanRecipe atDefaults = recipe;
        atDefaults.options->offset = 0;
        atDefaults.options->align = 0;
        atDefaults.options->unnumbered.clear();
        EXPECT_EQ(Store(a), recipe.options->later.empty() ? without : BuildPlan(atDefaults));
    }
}

TEST(PlanOptionsFile, ADamagedBlockIsRefusedNamingTheFileAndOtherTrailingBytesAreIgnored)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool refused;
    };
    const std::string plain = [] {
        PlanRecipe r = Magazine();
        r.options.reset();
        return BuildPlan(r);
    }();
    const std::string whole = BuildPlan(Magazine());
    PlanRecipe beyond = Magazine();
    beyond.options->unnumbered = {40};
    PlanRecipe tooMany = Magazine();
    tooMany.options->unnumbered.assign(41, 0);
    PlanRecipe zero = Magazine();
    zero.options->version = 0;
    const Case cases[] = {
        {"cut inside the block", whole.substr(0, whole.size() - 3), true},
        {"cut inside the tag", whole.substr(0, plain.size() + 5), false},
        {"a page beyond the last", BuildPlan(beyond), true},
        {"more pages than the plan", BuildPlan(tooMany), true},
        {"version 0", BuildPlan(zero), true},
        {"other bytes", plain + "trailing junk", false},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        if (!c.refused) {
            EXPECT_NO_THROW(Load(doc, c.bytes)) << c.what;
            EXPECT_EQ(doc.m_pageCount, 40u) << c.what;
            continue;
        }
        try {
            Load(doc, c.bytes);
            ADD_FAILURE() << c.what << ": was read";
        } catch (const CException& e) {
            EXPECT_EQ(e.File(), "magazine.dai") << c.what;
            EXPECT_NE(std::string(e.what()).find("magazine.dai"), std::string::npos) << c.what;
        }
    }
}

TEST(PlanOptionsFile, WhatThisVersionDoesNotKnowIsWrittenBackUnchangedWithItsVersion)
{
    struct Case {
        const char* what;
        std::uint32_t version;
        std::uint8_t flags;
        std::int32_t align;
        std::string later;
    };
    const std::string mega(1 << 20, '\x5A');
    // The fields of versions 2 (the formats) and 3 (binding, hidden number, knockout) at their
    // defaults, which a later version's own fields follow.
    const std::string known2and3 = std::string(1, '\x00') + std::string("\x00\x00\x32\x00\x00\x00", 6) +
                                   std::string("\x00\x00\x40\x40\x00\x00\x48\x42\x00", 9);
    // Version 4's (trim, bleed, safe margin 5, binding style, minimum resolutions) at their defaults.
    const std::string known4 = std::string(12, '\x00') + std::string("\x00\x00\xa0\x40", 4) + std::string(9, '\x00');
    const Case cases[] = {
        {"a later version's megabyte", 7, 0, 1, known2and3 + known4 + mega},
        {"unknown trailing fields of version 1", 1, 0, 1, std::string("\x00\x01\x02\x03", 4)},
        {"unknown trailing fields of version 3", 3, 0, 1, known2and3 + std::string("\x07\x08", 2)},
        {"flag bits not known here", 1, 0x81, 1, {}},
        {"an alignment not known here", 1, 0, 9, {}},
        {"unknown trailing fields of version 4", 4, 0, 1, known2and3 + known4 + std::string("\x07", 1)},
        {"a later version with every known option at its default", 5, 0, 0,
         known2and3 + known4 + std::string("\x00\x01", 2)},
    };
    for (const Case& c : cases) {
        PlanRecipe recipe = Magazine();
        recipe.options->version = c.version;
        recipe.options->flags = c.flags;
        recipe.options->align = c.align;
        recipe.options->later = c.later;
        if (c.align == 0) {
            recipe.options->offset = 0;
            recipe.options->unnumbered.clear();
        }
        const std::string bytes = BuildPlan(recipe);
        ScriptedHost host;
        CFoliotagDoc doc(host);
        Load(doc, bytes);
        EXPECT_EQ(Store(doc), bytes) << c.what;

        // Another page edited: the block goes back as it was read.
        doc.m_pages[2]->m_comment = "扉";
        PlanRecipe edited = recipe;
        edited.pages[2].second = "\x94\xe0";
        EXPECT_EQ(Store(doc), BuildPlan(edited)) << c.what;

        // A known option changed: the new value, with what it did not know after it.
        doc.m_numbering.m_numberOffset = 2;
        edited.options->offset = 2;
        EXPECT_EQ(Store(doc), BuildPlan(edited)) << c.what;
    }
}

TEST(PlanOptionsFile, ACommentKeepsEveryByteWhileNamesEndAtTheirFirstNul)
{
    PlanRecipe recipe = NewPlanRecipe(8);
    recipe.folder = std::string("out\0side", 8);
    recipe.prefix = std::string("P\0Q", 3);
    recipe.pages[5] = {"", std::string("a\0b", 3)};
    recipe.pages[6] = {"", std::string("\0", 1)};
    ScriptedHost host;
    CFoliotagDoc doc(host);
    Load(doc, BuildPlan(recipe));
    EXPECT_EQ(doc.m_pages[5]->m_comment, std::string("a\0b", 3));
    EXPECT_EQ(doc.m_outputFolder, "out");
    EXPECT_EQ(doc.m_filePrefix, "P");
    doc.m_pages[2]->m_comment = "x"; // another page edited
    PlanRecipe saved = recipe;
    saved.folder = "out";
    saved.prefix = "P";
    saved.pages[2].second = "x";
    EXPECT_EQ(Store(doc), BuildPlan(saved));
}

TEST(PlanOptionsFile, TheSettingsFileKeepsTheOptionsInASectionOfItsOwn)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    const std::string plain = dir.File("plain.non");
    doc.WriteSettings(plain);
    const std::string original = ReadFile(plain);
    EXPECT_EQ(original.find("numbering"), std::string::npos);

    doc.m_numbering.m_numberOffset = 116;
    doc.m_numbering.m_numberAlign = NumberAlign::Right;
    doc.m_numbering.m_namesByNumber = true;
    const std::string set = dir.File("set.non");
    doc.WriteSettings(set);
    const std::string text = ReadFile(set);
    EXPECT_EQ(text.substr(0, original.size()), original); // the original sections come first, unchanged
    EXPECT_NE(text.find("[numbering]"), std::string::npos);

    CFoliotagDoc loaded(host);
    loaded.LoadSettings(set);
    EXPECT_EQ(loaded.m_numbering.m_numberOffset, 116);
    EXPECT_EQ(loaded.m_numbering.m_numberAlign, NumberAlign::Right);
    EXPECT_TRUE(loaded.m_numbering.m_namesByNumber);
    // A file without the section leaves the options as they were, and says so.
    const std::vector<SettingsNote> notes = loaded.LoadSettings(plain);
    EXPECT_EQ(loaded.m_numbering.m_numberOffset, 116);
    EXPECT_EQ(loaded.m_numbering.m_numberAlign, NumberAlign::Right);
    EXPECT_TRUE(loaded.m_numbering.m_namesByNumber);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].english.find("no [numbering] section"), std::string::npos) << notes[0].english;
    EXPECT_NE(notes[0].english.find("left as they were"), std::string::npos) << notes[0].english;
    // Defaults exported over a file that has the section set it back.
    CFoliotagDoc defaults(host);
    defaults.WriteSettings(set);
    EXPECT_TRUE(loaded.LoadSettings(set).empty());
    EXPECT_EQ(loaded.m_numbering.m_numberOffset, 0);
    EXPECT_EQ(loaded.m_numbering.m_numberAlign, NumberAlign::Left);
    EXPECT_FALSE(loaded.m_numbering.m_namesByNumber);
    // A plan at the defaults loads a file without the section silently.
    EXPECT_TRUE(defaults.LoadSettings(plain).empty());
}

} // namespace

namespace {

// Each numbering option alone, and all of them together, read back whole through the plan file
// and (what it holds) the settings file.
TEST(PlanOptionsFile, EachOptionAloneAndAllTogetherReadBackThroughBothFiles)
{
    struct Case {
        const char* what;
        std::int32_t offset = 0;
        NumberAlign align = NumberAlign::Left;
        bool names = false;
        std::vector<int> unnumbered;
    };
    const Case cases[] = {
        {"offset", -4, NumberAlign::Left, false, {}},
        {"centre", 0, NumberAlign::Centre, false, {}},
        {"right", 0, NumberAlign::Right, false, {}},
        {"outside", 0, NumberAlign::Outside, false, {}},
        {"names by number", 0, NumberAlign::Left, true, {}},
        {"unnumbered pages", 0, NumberAlign::Left, false, {0, 5, 11}},
        {"all", 116, NumberAlign::Outside, true, {0, 1, 10, 11}},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(12);
        doc.m_numbering.m_numberOffset = c.offset;
        doc.m_numbering.m_numberAlign = c.align;
        doc.m_numbering.m_namesByNumber = c.names;
        for (int row : c.unnumbered)
            doc.m_pages[static_cast<std::size_t>(row)]->m_unnumbered = 1;
        auto expectOptions = [&](const CFoliotagDoc& loaded, bool withPages, const char* through) {
            EXPECT_EQ(loaded.m_numbering.m_numberOffset, c.offset) << c.what << through;
            EXPECT_EQ(loaded.m_numbering.m_numberAlign, c.align) << c.what << through;
            EXPECT_EQ(loaded.m_numbering.m_namesByNumber, c.names) << c.what << through;
            if (!withPages)
                return;
            for (std::uint32_t i = 0; i < 12; ++i) {
                const bool marked =
                    std::find(c.unnumbered.begin(), c.unnumbered.end(), static_cast<int>(i)) != c.unnumbered.end();
                EXPECT_EQ(loaded.m_pages[i]->m_unnumbered != 0, marked) << c.what << through << " page " << i + 1;
            }
        };

        const std::string bytes = Store(doc);
        EXPECT_GT(bytes.size(), BuildPlan(NewPlanRecipe(12)).size()) << c.what;
        CFoliotagDoc loaded(host);
        Load(loaded, bytes);
        expectOptions(loaded, true, " through .dai");
        EXPECT_EQ(Store(loaded), bytes) << c.what;

        // The settings file holds the numbering options, never the pages.
        TempDir dir;
        const std::string path = dir.File("options.non");
        doc.WriteSettings(path);
        CFoliotagDoc fromSettings(host);
        EXPECT_TRUE(fromSettings.LoadSettings(path).empty()) << c.what;
        expectOptions(fromSettings, false, " through .non");
        // Exported again over itself, the file does not change.
        fromSettings.WriteSettings(path);
        const std::string once = ReadFile(path);
        fromSettings.WriteSettings(path);
        EXPECT_EQ(ReadFile(path), once) << c.what;
    }
}

} // namespace
