// SPDX-License-Identifier: MIT
#include "settings/PlacementDialog.h"

#include "settings/TrimSize.h"

#include <algorithm>

namespace {
// The mode combo's list length. It must match the strings given to kModeId in the constructor, or
// OnInitDialog leaves a valid entry unselected.
constexpr int kEntries = 3;
// Bounds the alignment both on opening and on OK. An entry added to the kAlignId list without
// raising this would show and be stored as 0.
constexpr int kAlignEntries = 4;
// Upper limit for the start number alone; the start page is bounded by m_pageCount instead.
constexpr unsigned kHighestNumber = 99999;

// The entry index selected in a combo of count entries, the first when none is.
std::int32_t Entry(DialogControls& controls, int id, int count)
{
    // The count comes from the caller and has to equal the length of that combo's list in the
    // constructor.
    const int index = controls.GetCurSel(id);
    // With a count of 2, index 1 stays 1, while -1 (nothing selected) and 2 both give 0, so the
    // result can be stored without another check.
    return index >= 0 && index < count ? index : 0;
}
} // namespace

// The dialog as data, in dialog units: its id, caption and size, then each control with its id,
// text and rectangle, one a line; the host lays it out from these numbers.
// clang-format off
CPlacementDlg::CPlacementDlg()
    : CDialog({135, "ノンブルの位置", 187, 283,
               {{ControlKind::DefPushButton, IDOK, "OK", 7, 262, 50, 14, {}},
                {ControlKind::PushButton, IDCANCEL, "ｷｬﾝｾﾙ", 130, 262, 50, 14, {}},
                {ControlKind::Static, IDC_STATIC, "縦の位置", 113, 8, 34, 12, {}},
                {ControlKind::Static, IDC_STATIC, "左", 7, 27, 9, 12, {}},
                {ControlKind::Static, IDC_STATIC, "右", 134, 28, 12, 15, {}},
                {ControlKind::Edit, kVertId, "", 152, 7, 28, 16, {}},
                {ControlKind::Edit, kLeftId, "", 19, 26, 28, 16, {}},
                {ControlKind::Edit, kRightId, "", 152, 28, 28, 16, {}},
                {ControlKind::Static, IDC_STATIC, "中央", 65, 28, 16, 12, {}},
                {ControlKind::Edit, kCenterId, "", 87, 28, 30, 16, {}},
                {ControlKind::DropDownCombo, kModeId, "", 40, 53, 79, 72,
                 {"奇数ページを左", "全て中央", "偶数ページを左"}},
                {ControlKind::Static, IDC_STATIC, "振り分け", 7, 53, 28, 12, {}},
                {ControlKind::Static, IDC_STATIC, "左上からの位置を%で指定する", 7, 7, 91, 14, {}},
                {ControlKind::Static, IDC_STATIC, "縁取り", 129, 51, 20, 9, {}},
                {ControlKind::Edit, kBorderId, "", 152, 50, 28, 16, {}},
                {ControlKind::Static, IDC_STATIC, "開始ページ", 7, 73, 44, 12, {}},
                {ControlKind::Edit, kStartPageId, "", 53, 72, 28, 16, {}},
                {ControlKind::Static, IDC_STATIC, "の番号", 85, 73, 26, 12, {}},
                {ControlKind::Edit, kStartNumberId, "", 113, 72, 28, 16, {}},
                {ControlKind::Static, IDC_STATIC, "揃え", 7, 93, 28, 12, {}},
                {ControlKind::DropDownList, kAlignId, "", 40, 92, 79, 72,
                 {"左端", "中央", "右端", "外側"}},
                {ControlKind::Static, IDC_STATIC, "綴じ", 7, 113, 28, 12, {}},
                {ControlKind::DropDownCombo, kBindingId, "", 40, 112, 79, 72, {"右綴じ", "左綴じ"}},
                {ControlKind::GroupBox, IDC_STATIC, "隠しノンブル", 7, 130, 173, 50, {}},
                {ControlKind::Static, IDC_STATIC, "入れる", 14, 143, 24, 12, {}},
                {ControlKind::DropDownCombo, kHiddenId, "", 40, 142, 50, 72, {"しない", "する"}},
                {ControlKind::Static, IDC_STATIC, "ポイント", 112, 143, 36, 12, {}},
                {ControlKind::Edit, kHiddenSizeId, "", 148, 142, 28, 16, {}},
                {ControlKind::Static, IDC_STATIC, "ノドから(mm)", 14, 162, 46, 12, {}},
                {ControlKind::Edit, kHiddenGutterId, "", 62, 161, 28, 16, {}},
                {ControlKind::Static, IDC_STATIC, "縦の位置", 112, 162, 36, 12, {}},
                {ControlKind::Edit, kHiddenYId, "", 148, 161, 28, 16, {}},
                {ControlKind::Static, IDC_STATIC, "白ヌキ", 7, 187, 28, 12, {}},
                {ControlKind::DropDownCombo, kKnockoutId, "", 40, 186, 79, 72,
                 {"しない", "暗いところだけ", "常に"}},
                {ControlKind::CheckBox, kFormatsId, "カラー・2値・ASCIIのページにも入れる", 7, 204, 173, 12, {}},
                {ControlKind::Static, IDC_STATIC, "仕上がり", 7, 223, 30, 12, {}},
                {ControlKind::Edit, kTrimId, "", 40, 222, 50, 16, {}},
                {ControlKind::Static, IDC_STATIC, "塗り足し(mm)", 100, 223, 46, 12, {}},
                {ControlKind::Edit, kBleedId, "", 152, 222, 28, 16, {}},
                {ControlKind::Static, IDC_STATIC, "綴じ方", 7, 242, 30, 12, {}},
                {ControlKind::DropDownList, kBindingStyleId, "", 40, 241, 50, 72, {"無線綴じ", "中綴じ"}},
                {ControlKind::Static, IDC_STATIC, "安全域(mm)", 100, 242, 46, 12, {}},
                {ControlKind::Edit, kSafeMarginId, "", 152, 241, 28, 16, {}},
                {ControlKind::Static, kSpineWarningId, "", 123, 88, 57, 40, {}}}})

{
}
// clang-format on

void CPlacementDlg::DoDataExchange(CDataExchange& dx)
{
    // Only the edit fields pass through here, in whichever direction dx is set to. The combos and
    // the check box are carried by OnInitDialog and OnOK, so a new one needs a line in each of
    // those.
    DDX_Text(dx, kRightId, m_rightX);
    DDX_Text(dx, kLeftId, m_leftX);
    DDX_Text(dx, kCenterId, m_centerX);
    DDX_Text(dx, kBorderId, m_borderPercent);
    DDX_Text(dx, kVertId, m_vertY);
    DDX_Text(dx, kStartPageId, m_startPage);
    // A page count of 0 would make the range 1 to 0, which no number meets; raising the limit to 1
    // still lets page 1 through.
    DDV_MinMaxUInt(dx, m_startPage, 1, std::max(m_pageCount, 1u));
    DDX_Text(dx, kStartNumberId, m_startNumber);
    DDV_MinMaxUInt(dx, m_startNumber, 1, kHighestNumber);
    DDX_Text(dx, kHiddenSizeId, m_hiddenSize);
    // Points, as a float. NumberingSettings keeps the same size as whole tenths, so 5.0 here
    // corresponds to 50 there.
    DDV_MinMaxFloat(dx, m_hiddenSize, 1.0f, 72.0f);
    DDX_Text(dx, kHiddenGutterId, m_hiddenGutter);
    DDV_MinMaxFloat(dx, m_hiddenGutter, 0.0f, 100.0f);
    DDX_Text(dx, kHiddenYId, m_hiddenY);
    DDV_MinMaxFloat(dx, m_hiddenY, 0.0f, 100.0f);
    DDX_Text(dx, kTrimId, m_trim);
    // Checked only on the way from the field to the member. The parsed size is dropped and m_trim
    // keeps the text as typed, so whoever needs the width and height must parse it again.
    if (dx.m_bSaveAndValidate && !m_trim.empty() && !TrimFromName(m_trim))
        dx.Fail("仕上がりには A4・A5・A6・B5・B6・B5-ISO・B6-ISO か、幅x高さ (mm、例 182x257) を入力してください。"
                "空欄なら画像全体で位置を測ります。");
    DDX_Text(dx, kBleedId, m_bleed);
    // The same 0 to 100 mm that the settings file reader accepts for Bleed, and below for
    // SafeMargin.
    DDV_MinMaxFloat(dx, m_bleed, 0.0f, 100.0f);
    DDX_Text(dx, kSafeMarginId, m_safeMargin);
    DDV_MinMaxFloat(dx, m_safeMargin, 0.0f, 100.0f);
}

void CPlacementDlg::OnInitDialog(DialogControls& controls)
{
    CDialog::OnInitDialog(controls);
    // A combo box given an index outside its list selects nothing.
    const long long index = 1 - static_cast<long long>(m_placementMode);
    // Modes 1, 0 and -1 select entries 0, 1 and 2; mode 5 gives -4 and so selects nothing. The
    // subtraction is done in long long because 1 minus the lowest 32-bit value does not fit in an
    // int.
    controls.SetCurSel(kModeId, index >= 0 && index < kEntries ? static_cast<int>(index) : -1);
    controls.SetCurSel(kAlignId, m_numberAlign >= 0 && m_numberAlign < kAlignEntries ? m_numberAlign : 0);
    // The check box goes through the same selection calls as the combos, with 1 for checked and 0
    // for unchecked.
    controls.SetCurSel(kFormatsId, m_allFormats ? 1 : 0);
    controls.SetCurSel(kBindingId, m_binding == 1 ? 1 : 0);
    controls.SetCurSel(kHiddenId, m_hidden == 1 ? 1 : 0);
    controls.SetCurSel(kKnockoutId, m_knockout >= 0 && m_knockout <= 2 ? m_knockout : 0);
    controls.SetCurSel(kBindingStyleId, m_bindingStyle == 1 ? 1 : 0);
    // Sets the first state of the spine warning. It reads the mode and binding back from the
    // controls, so it has to come after both have been selected above.
    OnSelChange(kModeId, controls);
}

// Mode 0 matches neither case, nor does 2, the value that stands for no mode selected, so both
// give false whatever the binding.
bool NumbersAtTheSpine(std::int32_t placementMode, std::int32_t binding)
{
    // 奇数ページを左 writes odd pages' numbers at their left, 偶数ページを左 at their right; a book
    // bound on the left has its odd pages on the right of the spread, their spine on the left.
    return (placementMode == 1 && binding == 1) || (placementMode == -1 && binding == 0);
}

// Works from what the controls show now, not from the members, which keep their old values until
// OnOK.
void CPlacementDlg::OnSelChange(int id, DialogControls& controls)
{
    if (id != kModeId && id != kBindingId)
        return;
    // The mode skips Entry on purpose of its range: no selection gives 1 - (-1) = 2, which never
    // warns, whereas falling back to entry 0 would mean mode 1. Mode entry 0 with binding entry 1
    // gives (1, 1) and warns.
    const bool spine = NumbersAtTheSpine(1 - controls.GetCurSel(kModeId), Entry(controls, kBindingId, 2));
    // Written in both cases, so a warning that no longer holds is replaced.
    controls.SetText(kSpineWarningId, spine ? "※ 見えるノンブルが綴じ側（ノド）に入ります" : "");
}

std::optional<ExchangeFailure> CPlacementDlg::OnOK(DialogControls& controls)
{
    // The inverse of OnInitDialog: entries 0, 1 and 2 give 1, 0 and -1. The 2 stored for no
    // selection selects nothing again when the dialog is reopened.
    m_placementMode = 1 - controls.GetCurSel(kModeId);
    const int align = controls.GetCurSel(kAlignId);
    m_numberAlign = align >= 0 && align < kAlignEntries ? align : 0;
    m_allFormats = controls.GetCurSel(kFormatsId) == 1;
    m_binding = Entry(controls, kBindingId, 2);
    m_hidden = Entry(controls, kHiddenId, 2);
    m_knockout = Entry(controls, kKnockoutId, 3);
    m_bindingStyle = Entry(controls, kBindingStyleId, 2);
    // The edit fields are left to the base class. The members above are already assigned by then,
    // so they hold the new selections even when this returns a failure.
    return CDialog::OnOK(controls);
}
