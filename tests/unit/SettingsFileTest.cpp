// SPDX-License-Identifier: MIT
#include "framework/Archive.h"
#include "framework/Cp932.h"
#include "framework/PrivateProfile.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "settings/SettingsPath.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Checks how a document's numbering settings travel to and from an INI-style file, from the bytes
// an export writes to the fields a load fills in. The tests set fields on a document, write or
// load a file, and then compare whole text or single fields. ScriptedHost plays the user: the
// answer to a file dialog is queued before the call, and dialog requests and messages are kept to
// be examined after it. The later tests turn to the notes that LoadSettings returns for values it
// could not read, and to the one message LoadSettingsAndTell makes of them.
TEST(SettingsFile, ExportOfTheDefaults)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    // Cleared first, so that the check after the export shows that exporting does not mark the
    // document as modified.
    doc.SetModifiedFlag(false);
    // The answer has no extension, yet the file is read back as settings.non, so the export has to
    // add the extension itself.
    host.fileDialogs.push_back(std::vector<std::string>{dir.File("settings")});
    doc.ExportSettings();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(host.fileDialogRequests.at(0).filter, "Vozoru Files|*.non||");
    EXPECT_FALSE(host.fileDialogRequests.at(0).open);
    // The file holds the face name in CP932 while this source is UTF-8, so the expected bytes are
    // converted before the comparison.
    const std::string face = *Utf8ToCp932("ＭＳ ゴシック");
    // Comparing the whole file fixes the key order, the CR LF line ends and the six decimals of
    // the floats. It also shows that no [numbering] section is written into a new file while those
    // options stand at their defaults.
    EXPECT_EQ(ReadFile(dir.File("settings.non")),
              "[position]\r\nMODE=0\r\nY=87.000000\r\nLX=15.000000\r\nCX=50.000000\r\nRX=85.000000\r\n"
              "[font]\r\nlfHeight=-19\r\nlfWidth=0\r\nlfEscapement=0\r\nlfOrientation=0\r\nlfWeight=400\r\n"
              "lfItalic=0\r\nlfUnderline=0\r\nlfStrikeOut=0\r\nlfCharSet=80\r\nlfOutPrecision=3\r\n"
              "lfClipPrecision=2\r\nlfQuality=1\r\nlfPitchAndFamily=31\r\nlfFaceName=" +
                  face + "\r\nPointSize=140\r\nBorder=9.000000\r\n");
}

TEST(SettingsFile, RoundTripAndOtherSectionsKept)
{
    TempDir dir;
    const std::string path = dir.File("mine.non");
    // The foreign section is there before the export, which must merge its keys into the file and
    // not replace the file.
    WriteFile(path, "[keep]\r\nthis=1\r\n");
    ScriptedHost host;
    CFoliotagDoc doc(host);
    // The negative mode, character set 0 and border 0 are all valid values. A loader that took
    // zero or less for "missing" would put the defaults 0, 128 and 9 in their place.
    doc.m_numbering.m_placementMode = -1;
    doc.m_numbering.m_numberFont.lfHeight = -27;
    doc.m_numbering.m_numberFont.lfCharSet = 0;
    doc.m_numbering.m_numberFont.SetFaceName("IPAゴシック");
    // 3.25 is exact in binary and fits in six decimals, so the value read back can be compared
    // with plain equality.
    doc.m_numbering.m_vertY = 3.25f;
    doc.m_numbering.m_borderPercent = 0.0f;
    doc.WriteSettings(path);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
    // the old section stays first and unchanged.
    EXPECT_EQ(ReadFile(path).rfind("[keep]\r\nthis=1\r\n", 0), 0u);

    // A second document is used so that the values checked below can only have come from the file.
    CFoliotagDoc loaded(host);
    loaded.SetModifiedFlag(false);
    loaded.LoadSettings(path);
    EXPECT_TRUE(loaded.IsModified());
    EXPECT_EQ(loaded.m_numbering.m_placementMode, -1);
    EXPECT_EQ(loaded.m_numbering.m_numberFont.lfHeight, -27);
    EXPECT_EQ(loaded.m_numbering.m_numberFont.lfCharSet, 0);
    EXPECT_EQ(loaded.m_numbering.m_numberFont.lfFaceName, "IPAゴシック");
    EXPECT_EQ(loaded.m_numbering.m_vertY, 3.25f);
    EXPECT_EQ(loaded.m_numbering.m_borderPercent, 0.0f);
}

// The export's file, written once, is byte for byte what a private-profile write of each key
// in turn makes of the file that was there.
TEST(SettingsFile, AnExportWritesWhatAWriteOfEachKeyInTurnWould)
{
    ScriptedHost host;
    CFoliotagDoc plain(host);
    CFoliotagDoc added(host);
    // These three options belong to [numbering]. Moving them from their defaults makes this
    // document write that section even into a file that lacks it, which the plain document does
    // not do.
    added.m_numbering.m_numberOffset = -4;
    added.m_numbering.m_numberAlign = NumberAlign::Right;
    added.m_numbering.m_namesByNumber = true;
    added.m_numbering.m_numberFont.SetFaceName("IPAゴシック");
    struct Case {
        const char* name;
        std::optional<std::string> before; // nothing: no file yet
    };
    // The old files differ in what a merge has to respect: the line end in use, keys spelled in
    // another case, a last line without an end, and blank lines or comments inside a section.
    const Case cases[] = {
        {"no file", std::nullopt},
        {"an empty file", ""},
        {"other sections, CR LF", "; notes\r\n[keep]\r\nthis=1\r\n\r\n[after]\r\nlast=2\r\n"},
        {"the keys in other case, LF, no last line end", "[POSITION]\nmode=3\n\n[Font]\nLFHEIGHT=-3\nBorder=2"},
        {"CR line ends and the added section", "[numbering]\rOffset=9\r[position]\rY=1\r"},
        {"blank lines and comments in the sections", "[position]\r\n; mine\r\nMODE=1\r\n\r\n\r\n[font]\r\n"},
    };
    const char* const position[] = {"MODE", "Y", "LX", "CX", "RX"};
    const char* const font[] = {"lfHeight",         "lfWidth",        "lfEscapement",    "lfOrientation",
                                "lfWeight",         "lfItalic",       "lfUnderline",     "lfStrikeOut",
                                "lfCharSet",        "lfOutPrecision", "lfClipPrecision", "lfQuality",
                                "lfPitchAndFamily", "lfFaceName",     "PointSize",       "Border"};
    for (const CFoliotagDoc* doc : {&plain, &added})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (doc == &added ? ", the added settings set" : ""));
            TempDir dir;
            const std::string exported = dir.File("exported.non");
            const std::string keyByKey = dir.File("keys.non");
            // Both files start from the same bytes. In the "no file" case neither is created, so
            // both ways of writing also have to make the file.
            if (c.before) {
                WriteFile(exported, *c.before);
                WriteFile(keyByKey, *c.before);
            }
            doc->WriteSettings(exported);
            // Each key's value as the export wrote it, written again key by key into the old file.
            const std::string text = ReadFile(exported);
            // An ASSERT inside a lambda returns from the lambda only, so after a failed key the
            // loops below still go on with the next one.
            auto writeKey = [&](const char* section, const char* key) {
                // The value comes from the export's own text, so this test judges where and how
                // lines are placed, not whether the values are right.
                const auto value = ProfileValue(text, section, key);
                ASSERT_TRUE(value.has_value()) << key;
                ASSERT_TRUE(WritePrivateProfileString(section, key, *value, keyByKey));
            };
            // The order of the keys and sections matters: keys the old file lacks are added as
            // they are written, so another order would give other bytes.
            for (const char* key : position)
                writeKey("position", key);
            for (const char* key : font)
                writeKey("font", key);
            // The plain document writes the [numbering] keys only if the old file already has that
            // section, as in the CR case, where Offset=9 must be overwritten. The other document
            // writes them in every case.
            if (doc == &added || (c.before && c.before->find("[numbering]") != std::string::npos))
                for (const char* key : {"Offset", "Align", "NamesByNumber"})
                    writeKey("numbering", key);
            EXPECT_EQ(text, ReadFile(keyByKey));
        }
}

TEST(SettingsFile, ASettingsFileWithCrLineEndsIsReadWhole)
{
    TempDir dir;
    const std::string path = dir.File("mac.non");
    // No LF occurs here, so a reader that splits only on LF would take the whole file for one line
    // and find none of these keys.
    WriteFile(path, "[position]\rMODE=1\rY=40.5\rLX=11\r[font]\rlfHeight=-33\rlfWeight=700\rlfEscapement=900\r"
                    "lfFaceName=IPAGothic\rPointSize=120\rBorder=4\r");
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.LoadSettings(path);
    EXPECT_EQ(doc.m_numbering.m_placementMode, 1);
    EXPECT_EQ(doc.m_numbering.m_vertY, 40.5f);
    EXPECT_EQ(doc.m_numbering.m_leftX, 11.0f);
    EXPECT_EQ(doc.m_numbering.m_numberFont.lfHeight, -33);
    EXPECT_EQ(doc.m_numbering.m_numberFont.lfWeight, 700);
    EXPECT_EQ(doc.m_numbering.m_numberFont.lfEscapement, 900);
    EXPECT_EQ(doc.m_numbering.m_numberFont.lfFaceName, "IPAGothic");
    EXPECT_EQ(doc.m_numbering.m_pointSize, 120);
    EXPECT_EQ(doc.m_numbering.m_borderPercent, 4.0f);
}

TEST(SettingsFile, AFaceNameThatIsNotChangedIsWrittenBackAsItWasStored)
{
    // 87 90 and 81 E0 are both ≒: the name keeps the code it came with, in the settings file
    // and in the plan.
    TempDir dir;
    const std::string path = dir.File("two-code.non");
    WriteFile(path, "[font]\r\nlfFaceName=IPA\x87\x90\r\n");
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.LoadSettings(path);
    // In memory the name is UTF-8, where both codes give the same character. The stored bytes must
    // therefore be remembered apart from the text, or the next write could pick the other code.
    EXPECT_EQ(doc.m_numbering.m_numberFont.lfFaceName, "IPA≒");
    const std::string exported = dir.File("again.non");
    doc.WriteSettings(exported);
    EXPECT_NE(ReadFile(exported).find("lfFaceName=IPA\x87\x90\r\n"), std::string::npos);
    doc.SetUpPages(4);
    CArchive archive;
    doc.Serialize(archive);
    // The byte before the name is its length in CP932 bytes: three for IPA and two for the
    // double-byte character make 5.
    EXPECT_NE(archive.Buffer().find("\x05IPA\x87\x90"), std::string::npos);
}

TEST(SettingsFile, MissingKeysTakeDefaultsAndJunkKeepsTheField)
{
    TempDir dir;
    const std::string path = dir.File("partial.non");
    // Junk is treated differently by key: MODE falls back to its default, while Y and lfItalic
    // keep the field. PointSize=12x is read up to the first character that is not a digit, giving
    // 12.
    WriteFile(path, "[position]\nMODE=abc\nY=abc\nLX=1.5\nCX=2\nRX=3\n[font]\nlfCharSet=180\nlfItalic=zz\n"
                    "PointSize=12x\nlfFaceName=" +
                        std::string(40, 'F') + "\n");
    ScriptedHost host;
    CFoliotagDoc doc(host);
    // These start values differ from the defaults 87, 0 and -19, so the checks can tell a field
    // that was kept from one that was reset.
    doc.m_numbering.m_vertY = 42.0f;
    doc.m_numbering.m_numberFont.lfItalic = 1;
    doc.m_numbering.m_numberFont.lfHeight = -5;
    doc.LoadSettings(path);
    EXPECT_EQ(doc.m_numbering.m_placementMode, 0); // not a number: the default
    EXPECT_EQ(doc.m_numbering.m_vertY, 42.0f);     // not a number: unchanged
    EXPECT_EQ(doc.m_numbering.m_leftX, 1.5f);
    EXPECT_EQ(doc.m_numbering.m_rightX, 3.0f);
    EXPECT_EQ(doc.m_numbering.m_numberFont.lfCharSet, 128); // low 8 bits of 0x180
    EXPECT_EQ(doc.m_numbering.m_numberFont.lfItalic, 1);
    // lfHeight is absent from the file, and an absent key resets the field: -5 becomes -19. Only a
    // key that is present with junk can leave a field alone.
    EXPECT_EQ(doc.m_numbering.m_numberFont.lfHeight, -19);
    EXPECT_EQ(doc.m_numbering.m_pointSize, 12);
    // A Windows LOGFONT face name has room for 32 characters including the terminator, so 40
    // letters are cut to 31.
    EXPECT_EQ(doc.m_numbering.m_numberFont.lfFaceName, std::string(31, 'F'));
    EXPECT_EQ(doc.m_numbering.m_borderPercent, 9.0f);
}

TEST(SettingsFile, MissingFileResetsEverythingAndMarksModified)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.m_numbering.m_vertY = 1.0f;
    doc.m_numbering.m_pointSize = 99;
    doc.SetModifiedFlag(false);
    // A file that cannot be found is no error here: each key counts as missing, takes its default,
    // and the document is marked as modified.
    doc.LoadSettings("/no/such/file.non");
    EXPECT_EQ(doc.m_numbering.m_vertY, 87.0f);
    EXPECT_EQ(doc.m_numbering.m_pointSize, 140);
    EXPECT_TRUE(doc.IsModified());
}

TEST(SettingsFile, ExtensionIsAddedOnlyWhenMissing)
{
    EXPECT_EQ(WithSettingsExtension("/a/settings"), "/a/settings.non");
    EXPECT_EQ(WithSettingsExtension("/a/settings.txt"), "/a/settings.txt");
    // The dot is looked for in the last path part only, so the one in the folder name a.b does not
    // count as an extension.
    EXPECT_EQ(WithSettingsExtension("/a.b/settings"), "/a.b/settings.non");
    // A leading dot makes a hidden file's name and not an extension, so the extension is still
    // added.
    EXPECT_EQ(WithSettingsExtension("/a/.hidden"), "/a/.hidden.non");
}

TEST(SettingsFile, CancelledExportWritesNothing)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    // An empty optional is a cancelled dialog, as opposed to a list of chosen paths.
    host.fileDialogs.push_back(std::nullopt);
    doc.ExportSettings();
    EXPECT_EQ(host.fileDialogRequests.size(), 1u);
}

} // namespace

namespace {

TEST(SettingsFile, EachValueThatDoesNotReadIsNamedByItsKeyWithTheValueUsed)
{
    struct Case {
        const char* text; // the file's lines after [numbering] Offset=3 Align=right NamesByNumber=1
        const char* note; // what the one note says; "" for none
        std::int32_t offset;
        NumberAlign align;
        bool names;
        std::int32_t mode;
    };
    // Each row yields at most one note. Rows about [position] or [font] end with an empty
    // [numbering] header, since without it the note on the missing section would come as a second
    // one. MODE=2x shows that a value can be used in part, as 2, and still be reported.
    const Case cases[] = {
        {"[numbering]\nAlign=middle\n", "[numbering] Align: could not read \"middle\"; used right", 3,
         NumberAlign::Right, true, 0},
        {"[numbering]\nOffset=ten\n", "[numbering] Offset: could not read \"ten\"; used 3", 3, NumberAlign::Right, true,
         0},
        {"[numbering]\nNamesByNumber=yes\n", "[numbering] NamesByNumber: could not read \"yes\"; used 1", 3,
         NumberAlign::Right, true, 0},
        // A number, but neither of the two the key takes.
        {"[numbering]\nNamesByNumber=2\n", "[numbering] NamesByNumber: could not read \"2\"; used 1", 3,
         NumberAlign::Right, true, 0},
        {"[numbering]\nFormats=colour\n", "[numbering] Formats: could not read \"colour\"; used grey", 3,
         NumberAlign::Right, true, 0},
        {"[numbering]\nColours=all\n", "[numbering] Colours: not a key this Foliotag knows; passed by", 3,
         NumberAlign::Right, true, 0},
        {"[numbering]\nOffset=-4\nAlign=outside\nNamesByNumber=0\n", "", -4, NumberAlign::Outside, false, 0},
        {"[numbering]\n", "", 3, NumberAlign::Right, true, 0}, // a key the section lacks leaves its option
        {"[position]\nMODE=odd\n[numbering]\n", "[position] MODE: could not read \"odd\"; used 0", 3,
         NumberAlign::Right, true, 0},
        {"[position]\nMODE=2x\n[numbering]\n", "[position] MODE: could not read \"2x\"; used 2", 3, NumberAlign::Right,
         true, 2},
        {"[position]\nY=high\n[numbering]\n", "[position] Y: could not read \"high\"; used 87", 3, NumberAlign::Right,
         true, 0},
        {"[font]\nlfCharSet=0x80\nlfQuality=1\n[numbering]\n", "", 3, NumberAlign::Right, true, 0},
        {"[font]\nlfCharSet=zz\n[numbering]\n", "[font] lfCharSet: could not read \"zz\"; used 80", 3,
         NumberAlign::Right, true, 0},
        {"[position]\nMODE=1\n",
         "no [numbering] section: the start, the alignment and the output names were left as "
         "they were",
         3, NumberAlign::Right, true, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("s.non");
        WriteFile(path, c.text);
        ScriptedHost host;
        CFoliotagDoc doc(host);
        // Set away from the defaults, so that "used right" or "used 3" in a note proves that the
        // option kept its value and was not reset.
        doc.m_numbering.m_numberOffset = 3;
        doc.m_numbering.m_numberAlign = NumberAlign::Right;
        doc.m_numbering.m_namesByNumber = true;
        const std::vector<SettingsNote> notes = doc.LoadSettings(path);
        if (*c.note == '\0') {
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(notes.empty()) << c.text << notes.front().english;
        } else {
            ASSERT_EQ(notes.size(), 1u) << c.text;
            EXPECT_EQ(notes[0].english, c.note) << c.text;
            EXPECT_FALSE(notes[0].japanese.empty());
        }
        EXPECT_EQ(doc.m_numbering.m_numberOffset, c.offset) << c.text;
        EXPECT_EQ(doc.m_numbering.m_numberAlign, c.align) << c.text;
        EXPECT_EQ(doc.m_numbering.m_namesByNumber, c.names) << c.text;
        EXPECT_EQ(doc.m_numbering.m_placementMode, c.mode) << c.text;
    }
}

TEST(SettingsFile, TheDesktopProgramShowsWhatCouldNotBeReadInOneMessage)
{
    TempDir dir;
    const std::string path = dir.File("s.non");
    // Three entries cannot be used: a bad number, a bad word and an unknown key. The document is
    // new, so Align falls back to left here.
    WriteFile(path, "[position]\nLX=left\n[numbering]\nAlign=middle\nLater=on\n");
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.LoadSettingsAndTell(path);
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string& text = host.messages.front();
    EXPECT_NE(text.find(path), std::string::npos) << text;
    for (const char* part : {"[position] LX の値「left」",
                             "[numbering] Align の値「middle」を読めないため、left を使いました", "[numbering] Later"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    // A file that reads whole says nothing.
    doc.WriteSettings(dir.File("clean.non"));
    doc.LoadSettingsAndTell(dir.File("clean.non"));
    // Messages pile up in the host, so a count that is still one means that the second load added
    // none.
    EXPECT_EQ(host.messages.size(), 1u);
}

} // namespace
