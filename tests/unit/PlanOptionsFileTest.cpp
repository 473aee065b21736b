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
        EXPECT_EQ(Store(a), without);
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
    // A file without the section sets the options back to their defaults.
    loaded.LoadSettings(plain);
    EXPECT_EQ(loaded.m_numbering.m_numberOffset, 0);
    EXPECT_EQ(loaded.m_numbering.m_numberAlign, NumberAlign::Left);
    EXPECT_FALSE(loaded.m_numbering.m_namesByNumber);
    // Defaults exported over a file that has the section set it back.
    loaded.WriteSettings(set);
    doc.LoadSettings(set);
    EXPECT_EQ(doc.m_numbering.m_numberOffset, 0);
    EXPECT_EQ(doc.m_numbering.m_numberAlign, NumberAlign::Left);
    EXPECT_FALSE(doc.m_numbering.m_namesByNumber);
}

} // namespace
