// SPDX-License-Identifier: MIT
// The choice of the formats stamped: grey pages only unless the plan says all, kept in the
// options block, the settings file and the placement dialog.
#include "framework/Archive.h"
#include "framework/CException.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "settings/PlacementDialog.h"
#include "support/PlanBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Follows the choice of formats through plan bytes, the settings file and the placement dialog.
// Store and Load both call CFoliotagDoc::Serialize, and the way the archive was constructed
// decides the direction, so a test can compare a document's bytes with those BuildPlan makes from
// a recipe and then load them into a second document. The settings test goes through WriteSettings
// and LoadSettings on files in a TempDir, and the dialog test queues its answers in ScriptedHost
// before EditPlacement runs. Each case builds its own documents, so no choice carries over from
// one to the next.
std::string Store(CFoliotagDoc& doc)
{
    CArchive archive;
    doc.Serialize(archive);
    return archive.Buffer();
}

// An exception from Serialize passes through to the caller; the test of the short block depends on
// that.
void Load(CFoliotagDoc& doc, const std::string& bytes)
{
    CArchive in(bytes, "magazine.dai");
    doc.Serialize(in);
}

// Binary mode keeps the CR LF line ends as they are on disk. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FormatsOption, AllFormatsIsOneByteOfVersionTwoAndGreyWritesTodaysBytes)
{
    struct Case {
        PageFormats formats;
        int offset;
        std::optional<OptionsBlock> block; // what the plan's bytes hold after the pages
    };
    // Grey at offset 0 stores no block, and offset 3 alone needs only version 1. All needs version
    // 2 with a later byte of 1, even when the offset is 0. The last case adds a negative offset
    // and an unnumbered page, so that the byte is also tested beside a list that is not empty.
    const Case cases[] = {
        {PageFormats::Grey, 0, std::nullopt},
        {PageFormats::Grey, 3,
         OptionsBlock{.version = 1, .offset = 3, .align = 0, .flags = 0, .unnumbered = {}, .later = {}}},
        {PageFormats::All, 0,
         OptionsBlock{
             .version = 2, .offset = 0, .align = 0, .flags = 0, .unnumbered = {}, .later = std::string("\x01", 1)}},
        {PageFormats::All, -4,
         OptionsBlock{
             .version = 2, .offset = -4, .align = 0, .flags = 0, .unnumbered = {2}, .later = std::string("\x01", 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FormatsName(c.formats)) + " offset " + std::to_string(c.offset));
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.m_numbering.m_formats = c.formats;
        doc.m_numbering.m_numberOffset = c.offset;
        // The expected block lists page index 2, counted from 0, so the document must carry the
        // same flag before it is stored.
        if (c.block && !c.block->unnumbered.empty())
            doc.m_pages[2]->m_unnumbered = 1;
        PlanRecipe recipe = NewPlanRecipe(4);
        recipe.options = c.block;
        const std::string bytes = Store(doc);
        EXPECT_EQ(bytes, BuildPlan(recipe));
        // A fixed size for four pages without a block: a change made alike in Serialize and
        // BuildPlan would still show here.
        if (!c.block) {
            EXPECT_EQ(bytes.size(), 103u);
        }

        CFoliotagDoc loaded(host);
        Load(loaded, bytes);
        EXPECT_EQ(loaded.m_numbering.m_formats, c.formats);
        EXPECT_EQ(loaded.m_numbering.m_numberOffset, c.offset);
        // Storing again also covers what is not compared by itself, such as the unnumbered flag of
        // page 2.
        EXPECT_EQ(Store(loaded), bytes);
    }
}

TEST(FormatsOption, AVersionTwoBlockWithoutItsByteIsRefusedAndAnUnknownChoiceReadsAsGrey)
{
    PlanRecipe shortBlock = NewPlanRecipe(4);
    shortBlock.options = OptionsBlock{.version = 2, .offset = 0, .align = 0, .flags = 0, .unnumbered = {}, .later = {}};
    ScriptedHost host;
    CFoliotagDoc doc(host);
    EXPECT_THROW(Load(doc, BuildPlan(shortBlock)), CException);

    PlanRecipe later = NewPlanRecipe(4);
    // Here the byte is present, so the block is complete and loads; only its value, 5, is unknown.
    later.options = OptionsBlock{
        .version = 2, .offset = 0, .align = 0, .flags = 0, .unnumbered = {}, .later = std::string("\x05", 1)};
    CFoliotagDoc read(host);
    Load(read, BuildPlan(later));
    EXPECT_EQ(read.m_numbering.m_formats, PageFormats::Grey);
}

TEST(FormatsOption, TheSettingsFileKeepsTheChoiceUnderNumberingAndAPlainExportHasNoKey)
{
    TempDir dir;
    ScriptedHost host;
    for (const PageFormats formats : {PageFormats::Grey, PageFormats::All}) {
        const std::string path = dir.File(std::string(FormatsName(formats)) + ".non");
        CFoliotagDoc doc(host);
        doc.m_numbering.m_formats = formats;
        doc.WriteSettings(path);
        const std::string text = ReadText(path);
        EXPECT_EQ(text.find("Formats=") != std::string::npos, formats == PageFormats::All) << text;
        if (formats == PageFormats::All) {
            EXPECT_NE(text.find("Formats=all"), std::string::npos) << text;
        }
        // A file without the key (a plain export has no [numbering] section) leaves the choice
        // the plan had, as it leaves every numbering option, and says so.
        CFoliotagDoc loaded(host);
        // Starting from the opposite choice shows where the result came from: the all file turns
        // Grey into All, while the grey file, having no key, leaves All standing. Both therefore
        // end at All, and only the count of notes differs.
        loaded.m_numbering.m_formats = formats == PageFormats::All ? PageFormats::Grey : PageFormats::All;
        const std::vector<SettingsNote> notes = loaded.LoadSettings(path);
        EXPECT_EQ(loaded.m_numbering.m_formats, PageFormats::All);
        EXPECT_EQ(notes.size(), formats == PageFormats::All ? 0u : 1u);
    }
    // An export that had the key sets the choice back to grey.
    const std::string back = dir.File("back.non");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // WriteSettings opens the file.
    std::ofstream(back) << "[numbering]\r\nFormats=all\r\n";
    {
        CFoliotagDoc grey(host);
        grey.WriteSettings(back);
        EXPECT_NE(ReadText(back).find("Formats=grey"), std::string::npos) << ReadText(back);
        CFoliotagDoc loaded(host);
        loaded.m_numbering.m_formats = PageFormats::All;
        EXPECT_TRUE(loaded.LoadSettings(back).empty());
        EXPECT_EQ(loaded.m_numbering.m_formats, PageFormats::Grey);
    }
    const std::string odd = dir.File("odd.non");
    std::ofstream(odd) << "[numbering]\r\nFormats=colour\r\n";
    // A choice this version does not know leaves the one the plan had, and says so by its key.
    CFoliotagDoc loaded(host);
    // All is set first so that a fall back to grey would show; an unknown byte in the plan does
    // read as grey.
    loaded.m_numbering.m_formats = PageFormats::All;
    const std::vector<SettingsNote> notes = loaded.LoadSettings(odd);
    EXPECT_EQ(loaded.m_numbering.m_formats, PageFormats::All);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].english.find("[numbering] Formats: could not read \"colour\"; used all"), std::string::npos)
        << notes[0].english;
}

TEST(FormatsOption, ThePlacementDialogShowsTheChoiceAsACheckBoxAndOKTakesIt)
{
    const CPlacementDlg dialog;
    const auto& controls = dialog.Template().controls;
    const auto box = std::find_if(controls.begin(), controls.end(),
                                  [](const ControlTemplate& c) { return c.id == CPlacementDlg::kFormatsId; });
    // Stops the test here if the control is missing, since the next line dereferences the
    // iterator.
    ASSERT_NE(box, controls.end());
    EXPECT_EQ(box->kind, ControlKind::CheckBox);
    struct Case {
        PageFormats before;
        int checked;
        PageFormats after;
    };
    // The third case leaves the box ticked, so OK must keep All and not toggle it.
    for (const Case& c : {Case{PageFormats::Grey, 1, PageFormats::All}, Case{PageFormats::All, 0, PageFormats::Grey},
                          Case{PageFormats::All, 1, PageFormats::All}}) {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(8);
        doc.m_numbering.m_formats = c.before;
        ScriptedHost::DialogScript script;
        script.selections = {{CPlacementDlg::kFormatsId, c.checked}};
        // Queued before EditPlacement, which takes its answers from the host.
        host.dialogs.push_back(script);
        doc.EditPlacement();
        // The opening selection is what the box showed before the script changed it, so this
        // checks document to dialog and the next line dialog to document.
        EXPECT_EQ(host.records.back().openingSelections.at(CPlacementDlg::kFormatsId),
                  c.before == PageFormats::All ? 1 : 0);
        EXPECT_EQ(doc.m_numbering.m_formats, c.after);
    }
}

} // namespace
