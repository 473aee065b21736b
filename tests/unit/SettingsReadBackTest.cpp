// SPDX-License-Identifier: MIT
// The export's read-back: each key it writes is compared, and the first that reads otherwise is
// named with both values.
#include "framework/Cp932.h"
#include "framework/PrivateProfile.h"
#include "settings/SettingsFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Settings with every key away from its default.
NumberingSettings EverythingSet()
{
    NumberingSettings s;
    TextAsRead face;
    ReadSettingsFile("", s, face);
    // A field not assigned below, such as the left position, keeps what ReadSettingsFile put
    // there.
    s.m_placementMode = 2;
    s.m_vertY = 12.5f;
    s.m_numberFont.lfWeight = 700;
    s.m_numberFont.lfItalic = 1;
    s.m_numberFont.SetFaceName("IPAゴシック");
    s.m_pointSize = 120;
    s.m_borderPercent = 4.0f;
    s.m_numberOffset = -3;
    s.m_numberAlign = NumberAlign::Outside;
    s.m_namesByNumber = true;
    s.m_formats = PageFormats::All;
    s.m_binding = Binding::Left;
    s.m_hidden = true;
    // The size is counted in tenths: 65 is written to the file as 6.5, and 50 as 5.0.
    s.m_hiddenSize = 65;
    s.m_hiddenGutter = 2.5f;
    s.m_hiddenY = 80.0f;
    s.m_knockout = Knockout::Auto;
    return s;
}

TEST(SettingsReadBack, TheFirstKeyThatReadsOtherwiseIsNamedWithBothValues)
{
    struct Case {
        const char* key;
        std::function<void(NumberingSettings&)> change;
        const char* detail; // what the message says of the two values
    };
    // Each case changes one field, so the first difference found is also the only one. The details
    // show the form values take in the file: floats with six decimals, words for the enumerations,
    // on and off for Hidden, but 1 and 0 for NamesByNumber.
    const std::vector<Case> cases = {
        {"[position] MODE", [](NumberingSettings& s) { s.m_placementMode = 1; }, "reads \"1\" where \"2\""},
        {"[position] Y", [](NumberingSettings& s) { s.m_vertY = 12.25f; }, "reads \"12.250000\" where \"12.500000\""},
        {"[font] lfItalic", [](NumberingSettings& s) { s.m_numberFont.lfItalic = 0; }, "reads \"0\" where \"1\""},
        {"[font] lfFaceName", [](NumberingSettings& s) { s.m_numberFont.SetFaceName("IPA明朝"); },
         "reads \"IPA明朝\" where \"IPAゴシック\""},
        {"[font] Border", [](NumberingSettings& s) { s.m_borderPercent = 9.0f; }, "where \"4.000000\""},
        {"[numbering] Formats", [](NumberingSettings& s) { s.m_formats = PageFormats::Grey; }, "where \"all\""},
        {"[numbering] Offset", [](NumberingSettings& s) { s.m_numberOffset = 0; }, "where \"-3\""},
        {"[numbering] Align", [](NumberingSettings& s) { s.m_numberAlign = NumberAlign::Left; }, "where \"outside\""},
        {"[numbering] NamesByNumber", [](NumberingSettings& s) { s.m_namesByNumber = false; }, "where \"1\""},
        {"[numbering] Binding", [](NumberingSettings& s) { s.m_binding = Binding::Right; },
         "reads \"right\" where \"left\""},
        {"[numbering] Hidden", [](NumberingSettings& s) { s.m_hidden = false; }, "reads \"off\" where \"on\""},
        {"[numbering] HiddenSize", [](NumberingSettings& s) { s.m_hiddenSize = 50; }, "reads \"5.0\" where \"6.5\""},
        {"[numbering] HiddenGutter", [](NumberingSettings& s) { s.m_hiddenGutter = 3.0f; },
         "reads \"3.000000\" where \"2.500000\""},
        {"[numbering] HiddenY", [](NumberingSettings& s) { s.m_hiddenY = 50.0f; },
         "reads \"50.000000\" where \"80.000000\""},
        {"[numbering] Knockout", [](NumberingSettings& s) { s.m_knockout = Knockout::Never; },
         "reads \"never\" where \"auto\""},
    };
    const NumberingSettings meant = EverythingSet();
    // Equal settings must give no difference. Without this, the cases below could pass on a key
    // that is reported whatever was changed.
    EXPECT_EQ(KeyThatDiffers(meant, {}, meant, {}), std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh copy for each case keeps one case's change from showing up in the next.
        NumberingSettings read = meant;
        c.change(read);
        const auto differs = KeyThatDiffers(meant, {}, read, {});
        ASSERT_TRUE(differs.has_value());
        // Three checks pin the message: it starts with the section and key, holds the expected
        // values, and ends with the closing words. The prefix test would fail if an earlier key
        // were named instead.
        EXPECT_EQ(differs->rfind(std::string(c.key) + " reads \"", 0), 0u) << *differs;
        EXPECT_NE(differs->find(c.detail), std::string::npos) << *differs;
        EXPECT_TRUE(differs->ends_with("\" was written")) << *differs;
    }
    // A float the file's six decimals cannot tell from the one meant reads back as written.
    NumberingSettings near = meant;
    near.m_vertY = 12.5000001f;
    near.m_hiddenY = 80.0000002f;
    EXPECT_EQ(KeyThatDiffers(meant, {}, near, {}), std::nullopt);
}

TEST(SettingsReadBack, TheExportsOwnFileReadsBackAndAKeyChangedBesideItIsNamed)
{
    TempDir dir;
    const std::string path = dir.File("shared.non");
    // The file already belongs to something else, so the read-back has to find its keys beside a
    // foreign section.
    WriteFile(path, "[other]\r\nkey=value\r\n");
    const NumberingSettings meant = EverythingSet();
    WriteSettingsFile(path, meant, {});
    EXPECT_EQ(ReadBackDifference(path, meant, {}), std::nullopt);

    // Another program sets one key, or takes one away, after the export wrote the file.
    ASSERT_TRUE(WritePrivateProfileString("numbering", "HiddenGutter", "7", path));
    // The raw text is 7, but the message says 7.000000: the value is parsed and then put in the
    // export's own form, so a different spelling of the same number is not a difference.
    auto differs = ReadBackDifference(path, meant, {});
    ASSERT_TRUE(differs.has_value());
    EXPECT_EQ(*differs, "[numbering] HiddenGutter reads \"7.000000\" where \"2.500000\" was written");

    // Writing again puts HiddenGutter back to 2.5. Otherwise it would still differ and could be
    // named before the key removed below.
    WriteSettingsFile(path, meant, {});
    std::string text = ReadFile(path);
    // The line end is part of the text, so erasing it takes the whole line away and leaves no
    // blank one.
    const std::string line = "Knockout=auto\r\n";
    // This has to stop the test when the line is not found, because erase throws if it is given
    // npos as its position.
    ASSERT_NE(text.find(line), std::string::npos) << text;
    text.erase(text.find(line), line.size());
    WriteFile(path, text);
    differs = ReadBackDifference(path, meant, {});
    ASSERT_TRUE(differs.has_value());
    // A key that is gone reads as its default, never. The loss is noticed only because the value
    // meant, auto, is not the default.
    EXPECT_EQ(*differs, "[numbering] Knockout reads \"never\" where \"auto\" was written");
}

} // namespace
