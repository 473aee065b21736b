// SPDX-License-Identifier: MIT
// The numbers of the files and texts under a decimal-comma locale: the desktop program takes
// its locale from the environment, and the bytes must stay those of the C locale.
#include "support/DecimalCommaLocale.h"
#include "framework/CLocaleNumbers.h"
#include "framework/Dialog.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs settings files, a dialog, a table row and the number helpers with a process locale whose
// decimal separator is a comma, and compares texts and values exactly. Each test holds a
// DecimalCommaLocale while numbers are parsed or formatted and first asserts Switched(), since
// under a point locale the checks would pass without proving anything. Documents and dialogs work
// through a ScriptedHost, which also records what the dialog showed.
TEST(DecimalCommaLocale, ASettingsFileReadsWithItsDecimalPoints)
{
    TempDir dir;
    const std::string path = dir.File("mine.non");
    WriteFile(path, "[position]\r\nY=12.5\r\nLX=15.75\r\nCX=1e1\r\nRX=85,5\r\n[font]\r\nBorder=9.5\r\n");
    const DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Switched());
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.LoadSettings(path);
    // Exact comparison works because 12.5, 15.75 and 9.5 have exact binary forms.
    EXPECT_EQ(doc.m_numbering.m_vertY, 12.5f);
    EXPECT_EQ(doc.m_numbering.m_leftX, 15.75f);
    EXPECT_EQ(doc.m_numbering.m_centerX, 10.0f);
    EXPECT_EQ(doc.m_numbering.m_rightX, 85.0f); // the comma ends the number, as in any locale
    EXPECT_EQ(doc.m_numbering.m_borderPercent, 9.5f);
}

TEST(DecimalCommaLocale, AnExportWritesDecimalPointsAndReadsBack)
{
    TempDir dir;
    const std::string path = dir.File("mine.non");
    const DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Switched());
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.m_numbering.m_vertY = 12.5f;
    doc.m_numbering.m_leftX = 15.75f;
    doc.m_numbering.m_borderPercent = 9.5f;
    doc.WriteSettings(path);
    const std::string text = ReadFile(path);
    // CX and RX are not set above, so 50 and 85 are what a new document holds. The leading line
    // break ties Y to the start of its line.
    EXPECT_NE(text.find("\r\nY=12.500000\r\nLX=15.750000\r\nCX=50.000000\r\nRX=85.000000\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nBorder=9.500000\r\n"), std::string::npos) << text;
    // A second document, so the values can only come from the file.
    CFoliotagDoc loaded(host);
    loaded.LoadSettings(path);
    EXPECT_EQ(loaded.m_numbering.m_vertY, 12.5f);
    EXPECT_EQ(loaded.m_numbering.m_leftX, 15.75f);
    EXPECT_EQ(loaded.m_numbering.m_borderPercent, 9.5f);
}

class FloatDlg : public CDialog {
public:
    FloatDlg() : CDialog({1, "t", 10, 10, {{ControlKind::Edit, 7, "", 0, 0, 1, 1, {}}}}) {}
    // The exchange runs both ways: value fills control 7 when the dialog opens, and an accepted
    // text comes back into value.
    void DoDataExchange(CDataExchange& dx) override { DDX_Text(dx, 7, value); }
    float value = 87.5f;
};

TEST(DecimalCommaLocale, DialogFloatsShowAndReadWithADecimalPoint)
{
    const DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Switched());
    EXPECT_EQ(FormatDialogFloat(12.5f), "12.5");
    ScriptedHost host;
    // Two presses of OK on one dialog: "3,5" is refused with a message, not cut to 3 as in a
    // settings file, then "12.25" is accepted. Both belong to one record.
    host.dialogs = {{{{7, "3,5"}}, {}, {}, IDOK}, {{{7, "12.25"}}, {}, {}, IDOK}};
    FloatDlg dialog;
    EXPECT_EQ(host.DoModal(dialog), IDOK);
    EXPECT_EQ(dialog.value, 12.25f);
    ASSERT_EQ(host.records.size(), 1u);
    EXPECT_EQ(host.records[0].openingTexts.at(7), "87.5");
    EXPECT_EQ(host.records[0].validationMessages, std::vector<std::string>{ParseRealMessage()});
}

TEST(DecimalCommaLocale, ThePageSizeCellHasADecimalPoint)
{
    const DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Switched());
    PageRecord page;
    page.m_sourcePath = "/p.eps";
    page.m_widthInches = 8.5f;
    page.m_heightInches = 11.0f;
    EXPECT_EQ(DescribeRow(0, page).cells[4], "8.50 * 11.00");
}

TEST(DecimalCommaLocale, TheHelpersKeepTheCLocalesForms)
{
    const DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Switched());
    // 0.125 lies exactly between 0.12 and 0.13 and rounds to the even digit.
    EXPECT_EQ(CLocalePrintf("%f|%.2f|%g", 87.0, 0.125, 1.5), "87.000000|0.12|1.5");
    struct Case {
        const char* text;
        bool read;
        float value;
    };
    const Case cases[] = {
        {"12.5", true, 12.5f}, {"  -0.25x", true, -0.25f}, {"1e2", true, 100.0f},
        {"0x10", true, 16.0f}, {"abc", false, 7.0f},       {"", false, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No successful case gives 7, so a failed read shows that it left value alone.
        float value = 7.0f;
        EXPECT_EQ(CLocaleScanFloat(c.text, value), c.read);
        EXPECT_EQ(value, c.value);
    }
    char* end = nullptr;
    const char* text = "2.5,1";
    // By the comma locale's rules the number would end at the point, giving 2; here it ends at the
    // comma, three characters in.
    EXPECT_EQ(CLocaleStrtod(text, &end), 2.5);
    EXPECT_EQ(end, text + 3);
    // The process's own locale is left as it was.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

} // namespace
