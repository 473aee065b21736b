// SPDX-License-Identifier: MIT
// The placement dialog and the font dialog: what they show, what OK stores, what Cancel keeps.
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "settings/PlacementDialog.h"

#include <gtest/gtest.h>

namespace {

// Texts and selections are keyed by control id, and a control left out keeps what the dialog
// shows. One script is one round: when OK is refused the dialog stays open and the next script in
// the queue goes on from there.
ScriptedHost::DialogScript Script(std::map<int, std::string> texts, std::map<int, int> selections = {},
                                  int button = IDOK)
{
    ScriptedHost::DialogScript script;
    script.texts = std::move(texts);
    script.selections = std::move(selections);
    script.button = button;
    return script;
}

class PlacementTest : public ::testing::Test {
protected:
    // The host is declared before the document because the document is built with it; members are
    // initialised in this order and destroyed in the reverse one.
    ScriptedHost host;
    CFoliotagDoc doc{host};

    void SetUp() override
    {
        doc.SetUpPages(4);
        doc.m_numbering.m_placementMode = 1;
        doc.m_numbering.m_rightX = 85;
        doc.m_numbering.m_leftX = 15;
        doc.m_numbering.m_centerX = 50;
        doc.m_numbering.m_vertY = 87;
        doc.m_numbering.m_borderPercent = 9.5f;
        // The flag is cleared last, after the setup has changed the document, so a flag found set
        // later comes from the dialog under test.
        doc.SetModifiedFlag(false);
    }
};

TEST(PlacementDialog, TheTemplateHoldsTheFieldsTheComboAndItsThreeEntries)
{
    CPlacementDlg dialog;
    const DialogTemplate& t = dialog.Template();
    EXPECT_EQ(t.id, 135);
    EXPECT_EQ(t.caption, "ノンブルの位置");
    EXPECT_EQ(t.width, 187);
    // grown by the start number, the alignment, the binding, the hidden number, the knockout, the
    // formats, the trim and the binding style;
    // 1024 is the warning beside the binding
    EXPECT_EQ(t.height, 283);
    std::vector<int> ids;
    for (const auto& control : t.controls)
        ids.push_back(control.id);
    // The ids are compared as one sequence, so a control added, dropped or moved fails here, not
    // only a changed id.
    EXPECT_EQ(ids, (std::vector<int>{1,  2,    -1, -1,   -1,   1004, 1005, 1006, -1,   1007, 1008, -1, -1,   -1,  1009,
                                     -1, 1010, -1, 1011, -1,   1012, -1,   1013, -1,   -1,   1014, -1, 1015, -1,  1016,
                                     -1, 1017, -1, 1018, 1019, -1,   1020, -1,   1021, -1,   1022, -1, 1023, 1024}));
    // The order of the entries matters as much as their wording, because the dialog exchanges the
    // index: entry 0 of 1013 is stored as Binding::Right and entry 1 stands for Binding::Left.
    for (const auto& [id, items] : std::vector<std::pair<int, std::vector<std::string>>>{
             {1013, {"右綴じ", "左綴じ"}}, {1014, {"しない", "する"}}, {1018, {"しない", "暗いところだけ", "常に"}}}) {
        ASSERT_NE(t.Find(id), nullptr) << id;
        EXPECT_EQ(t.Find(id)->items, items) << id;
    }
    const ControlTemplate* align = t.Find(1012);
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(align->kind, ControlKind::DropDownList); // nothing typed: only its four entries
    EXPECT_EQ(align->items, (std::vector<std::string>{"左端", "中央", "右端", "外側"}));
    const ControlTemplate* combo = t.Find(1008);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->kind, ControlKind::DropDownCombo);
    EXPECT_EQ(combo->items, (std::vector<std::string>{"奇数ページを左", "全て中央", "偶数ページを左"}));
    // This control is reached by position because its id is -1, which many controls share, so a
    // search by id could not single it out.
    EXPECT_EQ(t.controls[12].text, "左上からの位置を%で指定する");
    EXPECT_EQ(t.Find(1)->text, "OK");
    EXPECT_EQ(t.Find(2)->text, "ｷｬﾝｾﾙ");
    // The constructor leaves the floats at 0.
    EXPECT_EQ(dialog.m_rightX, 0.0f);
    EXPECT_EQ(dialog.m_vertY, 0.0f);
}

// For the modes -1 to 1 the entry is 1 - mode: mode 1 opens on entry 0, mode -1 on entry 2. Other
// modes open with nothing selected. Numbers are shown without trailing zeros, 87 rather than
// 87.000000.
TEST_F(PlacementTest, TheDialogOpensWithTheValuesInShortFormAndTheModesEntry)
{
    struct Case {
        int mode;
        int selection;
    };
    for (const Case c : {Case{1, 0}, Case{0, 1}, Case{-1, 2}, Case{5, -1}, Case{-3, -1}, Case{2, -1}}) {
        doc.m_numbering.m_placementMode = c.mode;
        // The script is queued before the dialog is opened, since EditPlacement runs the dialog to
        // its end and returns only afterwards.
        host.dialogs.push_back(Script({}, {}, IDCANCEL));
        doc.EditPlacement();
        const auto& record = host.records.back();
        EXPECT_EQ(record.templateId, 135);
        EXPECT_EQ(record.openingSelections.at(1008), c.selection) << c.mode;
        EXPECT_EQ(record.openingTexts.at(1004), "87");
        EXPECT_EQ(record.openingTexts.at(1005), "15");
        EXPECT_EQ(record.openingTexts.at(1006), "85");
        EXPECT_EQ(record.openingTexts.at(1007), "50");
        EXPECT_EQ(record.openingTexts.at(1009), "9.5");
    }
    // The flag is checked after all the rounds, so opening and cancelling must leave it alone even
    // when the mode matches no entry.
    EXPECT_FALSE(doc.IsModified());
}

// The way back is 1 - selection, also when nothing is selected: -1 gives mode 2. A plan that came
// with mode 5 therefore does not keep it through OK.
TEST_F(PlacementTest, OkStoresTheChosenModeAndEveryValueAsTyped)
{
    struct Case {
        int selection;
        int mode;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, -1}, Case{-1, 2}}) {
        // The round before has set the flag, so it is cleared again here; otherwise the check at
        // the end of the loop would prove nothing after the first case.
        doc.SetModifiedFlag(false);
        // Percentages are not held to 0 to 100: -10 and 150 are stored as typed. Blanks around a
        // number are ignored, and an exponent is read, 1e1 being 10. The chosen values have exact
        // float forms, so they can be compared with plain equality.
        host.dialogs.push_back(Script({{1004, "-10"}, {1005, "150"}, {1006, " 12.25 "}, {1007, "0"}, {1009, "1e1"}},
                                      {{1008, c.selection}}));
        doc.EditPlacement();
        EXPECT_EQ(doc.m_numbering.m_placementMode, c.mode) << c.selection;
        EXPECT_EQ(doc.m_numbering.m_vertY, -10.0f);
        EXPECT_EQ(doc.m_numbering.m_leftX, 150.0f);
        EXPECT_EQ(doc.m_numbering.m_rightX, 12.25f);
        EXPECT_EQ(doc.m_numbering.m_centerX, 0.0f);
        EXPECT_EQ(doc.m_numbering.m_borderPercent, 10.0f);
        EXPECT_TRUE(doc.IsModified());
    }
}

// The three scripts are rounds of one dialog. In the first, 1006 holds "y" and is refused before
// 1004 is reached. The second mends 1006, but "x" is still in 1004 and is refused in its turn. The
// third mends that and is accepted, which makes two messages.
TEST_F(PlacementTest, AMalformedFieldKeepsTheDialogOpenOnTheFirstInExchangeOrder)
{
    // 1006 is exchanged first, then 1005, 1007, 1009, 1004.
    host.dialogs.push_back(Script({{1004, "x"}, {1006, "y"}}));
    host.dialogs.push_back(Script({{1006, "20"}}));
    host.dialogs.push_back(Script({{1004, "30"}}, {{1008, 1}}));
    doc.EditPlacement();
    const auto& record = host.records.back();
    ASSERT_EQ(record.validationMessages.size(), 2u);
    EXPECT_EQ(record.validationMessages[0], ParseRealMessage());
    // The 20 was typed in the second round, so this shows that a refusal does not throw away what
    // other fields hold.
    EXPECT_EQ(doc.m_numbering.m_rightX, 20.0f);
    EXPECT_EQ(doc.m_numbering.m_vertY, 30.0f);
    EXPECT_EQ(doc.m_numbering.m_placementMode, 0);
    EXPECT_TRUE(doc.IsModified());
}

// Every field is given a value other than the fixture's, so a setting written before the button is
// looked at would be noticed.
TEST_F(PlacementTest, CancelLeavesEverySettingAndTheFlag)
{
    host.dialogs.push_back(
        Script({{1004, "1"}, {1005, "2"}, {1006, "3"}, {1007, "4"}, {1009, "5"}}, {{1008, 2}}, IDCANCEL));
    doc.EditPlacement();
    EXPECT_EQ(doc.m_numbering.m_placementMode, 1);
    EXPECT_EQ(doc.m_numbering.m_vertY, 87.0f);
    EXPECT_EQ(doc.m_numbering.m_leftX, 15.0f);
    EXPECT_EQ(doc.m_numbering.m_rightX, 85.0f);
    EXPECT_EQ(doc.m_numbering.m_centerX, 50.0f);
    EXPECT_EQ(doc.m_numbering.m_borderPercent, 9.5f);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(PlacementTest, TheFontDialogStoresTheFontAndThePointSizeOnOk)
{
    const LogFont before = doc.m_numbering.m_numberFont;
    doc.m_numbering.m_pointSize = 140;
    // An empty entry stands for a font dialog that was cancelled; font and size must then both
    // stay.
    host.fontDialogs.push_back(std::nullopt);
    doc.EditFont();
    EXPECT_EQ(doc.m_numbering.m_numberFont, before);
    EXPECT_EQ(doc.m_numbering.m_pointSize, 140);
    EXPECT_FALSE(doc.IsModified());

    LogFont chosen = before;
    chosen.lfHeight = -16;
    chosen.lfWeight = 700;
    chosen.lfItalic = 1;
    chosen.lfUnderline = 1;
    chosen.lfStrikeOut = 1;
    chosen.lfFaceName = "IPAゴシック";
    // The point size travels beside the font instead of being worked out from lfHeight, and both
    // have to be stored.
    host.fontDialogs.push_back(std::make_pair(chosen, 120));
    doc.EditFont();
    EXPECT_EQ(doc.m_numbering.m_numberFont, chosen);
    EXPECT_EQ(doc.m_numbering.m_pointSize, 120);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(PlacementTest, AFaceNameLongerThanThePlanHoldsIsCutOnACharacterBoundary)
{
    LogFont chosen = doc.m_numbering.m_numberFont;
    chosen.lfFaceName = "とても長い名前のフォントファミリーです長い"; // 20 characters, 40 Shift-JIS bytes
    host.fontDialogs.push_back(std::make_pair(chosen, 100));
    doc.EditFont();
    // The length is counted in Shift-JIS bytes, not characters. A LOGFONT face name has 32 bytes
    // with its closing NUL, so 31 are usable: 15 two-byte characters take 30, and a sixteenth
    // would end at 32. A cut at byte 31 would leave half a character.
    EXPECT_EQ(doc.m_numbering.m_numberFont.lfFaceName, "とても長い名前のフォントファミ"); // 15 characters, 30 bytes
}

} // namespace

namespace {

// The plan stores only an offset, with printed number = page + offset, while the dialog shows a
// page and the number on it. On OK the offset is typed number - typed page: 1 on page 5 gives -4,
// 121 on page 1 gives 120.
TEST(PlacementDialogStart, TheStartNumberAndTheAlignmentOpenFromThePlanAndAreTakenOnOK)
{
    struct Case {
        int offset;
        int align;
        std::string page, number; // as the dialog opens
        std::string typedPage, typedNumber;
        int chosen;
        int offsetAfter;
    };
    // The dialog opens on the first page whose number is at least 1. With offset -4 that is page 5
    // with number 1; with 116 it is page 1 with number 117.
    const Case cases[] = {
        {0, 0, "1", "1", "5", "1", 1, -4},     // a magazine's body from 1 on its fifth page, centred
        {-4, 1, "5", "1", "1", "121", 2, 120}, // a second volume from 121, right edge
        {116, 3, "1", "117", "3", "3", 3, 0},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(40);
        doc.m_numbering.m_numberOffset = c.offset;
        // The combo's index and the NumberAlign value are the same number, so the order of the
        // enum and of the entries must change together.
        doc.m_numbering.m_numberAlign = static_cast<NumberAlign>(c.align);
        host.dialogs.push_back(Script({{1010, c.typedPage}, {1011, c.typedNumber}}, {{1012, c.chosen}}));
        doc.EditPlacement();
        const auto& record = host.records.back();
        EXPECT_EQ(record.openingTexts.at(1010), c.page) << c.offset;
        EXPECT_EQ(record.openingTexts.at(1011), c.number) << c.offset;
        EXPECT_EQ(record.openingSelections.at(1012), c.align) << c.offset;
        EXPECT_EQ(doc.m_numbering.m_numberOffset, c.offsetAfter) << c.offset;
        EXPECT_EQ(doc.m_numbering.m_numberAlign, static_cast<NumberAlign>(c.chosen)) << c.offset;
    }
}

TEST(PlacementDialogStart, AStartPageBeyondThePlanIsRefusedAndNothingChanges)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(8);
    doc.SetModifiedFlag(false);
    // The alignment typed along with the bad page is valid by itself. It must still not be stored,
    // because a refused OK takes over nothing.
    ScriptedHost::DialogScript typed = Script({{1010, "9"}}, {{1012, 1}});
    host.dialogs.push_back(typed);
    // The refusal keeps the dialog open, so a second script is needed to close it.
    host.dialogs.push_back(Script({}, {}, IDCANCEL));
    doc.EditPlacement();
    EXPECT_FALSE(host.records.back().validationMessages.empty());
    EXPECT_EQ(doc.m_numbering.m_numberOffset, 0);
    EXPECT_EQ(doc.m_numbering.m_numberAlign, NumberAlign::Left);
    EXPECT_FALSE(doc.IsModified());
}

TEST(PlacementDialogHidden, TheBindingTheHiddenNumberAndTheKnockoutOpenFromThePlanAndAreTakenOnOK)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(16);
    doc.m_numbering.m_binding = Binding::Left;
    // The hidden size is kept in tenths: 55 is shown as 5.5, and a typed 6 is stored as 60. The
    // gutter and the height are plain floats, and their opening texts 3 and 50 are the values of a
    // new document.
    doc.m_numbering.m_hiddenSize = 55;
    host.dialogs.push_back(Script({{1015, "6"}, {1016, "2.5"}, {1017, "40"}}, {{1013, 0}, {1014, 1}, {1018, 1}}));
    doc.EditPlacement();
    const auto& record = host.records.back();
    EXPECT_EQ(record.openingSelections.at(1013), 1);
    EXPECT_EQ(record.openingSelections.at(1014), 0);
    EXPECT_EQ(record.openingSelections.at(1018), 0);
    EXPECT_EQ(record.openingTexts.at(1015), "5.5");
    EXPECT_EQ(record.openingTexts.at(1016), "3");
    EXPECT_EQ(record.openingTexts.at(1017), "50");
    const NumberingSettings& s = doc.m_numbering;
    EXPECT_EQ(s.m_binding, Binding::Right);
    EXPECT_TRUE(s.m_hidden);
    EXPECT_EQ(s.m_hiddenSize, 60);
    EXPECT_EQ(s.m_hiddenGutter, 2.5f);
    EXPECT_EQ(s.m_hiddenY, 40.0f);
    EXPECT_EQ(s.m_knockout, Knockout::Auto);
    EXPECT_TRUE(doc.IsModified());
}

// The text is first read as a number and then held against the range, so "five" gets the general
// message and only 0.5 and 80 get the one that names 1 and 72. The range is in the unit typed, not
// in the stored tenths.
TEST(PlacementDialogHidden, AHiddenSizeOutOfRangeIsRefusedNamingTheRange)
{
    const std::pair<const char*, std::string> cases[] = {
        {"0.5", "1 から 72 までの数値を入力してください。"},
        {"80", "1 から 72 までの数値を入力してください。"},
        {"five", "数値を入力してください。"},
    };
    for (const auto& [typed, message] : cases) {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(8);
        doc.SetModifiedFlag(false);
        host.dialogs.push_back(Script({{1015, typed}}, {}));
        host.dialogs.push_back(Script({}, {}, IDCANCEL));
        doc.EditPlacement();
        ASSERT_FALSE(host.records.back().validationMessages.empty()) << typed;
        EXPECT_EQ(host.records.back().validationMessages.front(), message) << typed;
        EXPECT_FALSE(doc.m_numbering.m_hidden);
        // 50 is the stored form of 5, the size a new document starts with, so the refused text has
        // not reached the plan.
        EXPECT_EQ(doc.m_numbering.m_hiddenSize, 50);
        EXPECT_FALSE(doc.IsModified()) << typed;
    }
}

} // namespace
