// SPDX-License-Identifier: MIT
#include "framework/Dialog.h"

#include "framework/CLocaleNumbers.h"
#include "framework/Format.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {
// Moves values between a dialog's controls and its members in either direction, and turns bad
// input into a returned failure. UpdateData builds a CDataExchange and passes it to the virtual
// DoDataExchange; the DDX functions called there record their control id in m_lastControl, and a
// DDV check that follows relies on that id to name the control. Fail throws ExchangeError, which
// UpdateData catches, so the first failure ends the exchange while members converted before it
// keep their new values.
struct ExchangeError {
    ExchangeFailure failure;
};

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}
} // namespace

// The pointer refers into controls, so it lasts only until that vector changes; among duplicate
// ids the first control wins.
const ControlTemplate* DialogTemplate::Find(int controlId) const
{
    for (const auto& control : controls)
        if (control.id == controlId)
            return &control;
    return nullptr;
}

void CDataExchange::Fail(const std::string& message) const
{
    throw ExchangeError{{m_lastControl, message}};
}

std::string ParseUIntMessage()
{
    return "正の整数を入力してください。";
}
std::string ParseRealMessage()
{
    return "数値を入力してください。";
}
std::string RealRangeMessage(float minimum, float maximum)
{
    return StringPrintf("%s から %s までの数値を入力してください。", FormatDialogFloat(minimum).c_str(),
                        FormatDialogFloat(maximum).c_str());
}

std::string UIntRangeMessage(unsigned minimum, unsigned maximum)
{
    return StringPrintf("%u から %u までの整数を入力してください。", minimum, maximum);
}

std::string FormatDialogFloat(float value)
{
    // The framework prints floats with the %g with six significant digits.
    return CLocalePrintf("%.*g", 6, static_cast<double>(value));
}

void DDX_Text(CDataExchange& dx, int id, unsigned& value)
{
    dx.m_lastControl = id;
    if (!dx.m_bSaveAndValidate) {
        dx.m_controls.SetText(id, std::to_string(value));
        return;
    }
    // TrimBlanks returns a view into the temporary from GetText, so the text is copied before that
    // temporary dies at the end of the statement.
    const std::string text(TrimBlanks(dx.m_controls.GetText(id)));
    // Digits only, because strtoull itself would also take a sign and wrap a negative number
    // around.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        dx.Fail(ParseUIntMessage());
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
    // 4294967296 fits the 64-bit result without ERANGE and is caught by the comparison; a number
    // too long even for 64 bits sets ERANGE.
    if (errno == ERANGE || parsed > 0xFFFFFFFFull)
        dx.Fail(ParseUIntMessage());
    value = static_cast<unsigned>(parsed);
}

void DDX_Text(CDataExchange& dx, int id, float& value)
{
    dx.m_lastControl = id;
    if (!dx.m_bSaveAndValidate) {
        dx.m_controls.SetText(id, FormatDialogFloat(value));
        return;
    }
    const std::string text(TrimBlanks(dx.m_controls.GetText(id)));
    char* end = nullptr;
    errno = 0;
    const double parsed = CLocaleStrtod(text.c_str(), &end);
    // "12x" fails because end stops before the x. 1e39 is finite as a double but above the float
    // limit, so it is refused before the cast below.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed) ||
        std::fabs(parsed) > 3.402823466e38)
        dx.Fail(ParseRealMessage());
    value = static_cast<float>(parsed);
}

void DDX_Text(CDataExchange& dx, int id, std::string& value)
{
    dx.m_lastControl = id;
    if (dx.m_bSaveAndValidate)
        value = dx.m_controls.GetText(id);
    else
        dx.m_controls.SetText(id, value);
}

void DDV_MinMaxUInt(CDataExchange& dx, unsigned value, unsigned minimum, unsigned maximum)
{
    if (dx.m_bSaveAndValidate && (value < minimum || value > maximum))
        dx.Fail(UIntRangeMessage(minimum, maximum));
}

void DDV_MinMaxFloat(CDataExchange& dx, float value, float minimum, float maximum)
{
    // Written as a negated in-range test so that a NaN, for which both comparisons are false,
    // fails too.
    if (dx.m_bSaveAndValidate && !(value >= minimum && value <= maximum))
        dx.Fail(RealRangeMessage(minimum, maximum));
}

void DDX_Progress(CDataExchange& dx, int id, int position, int total)
{
    dx.m_lastControl = id;
    if (!dx.m_bSaveAndValidate)
        dx.m_controls.SetProgress(id, position, total);
}

int CDialog::InitialFocus() const
{
    for (const auto& control : m_template.controls)
        if (control.kind == ControlKind::Edit || control.kind == ControlKind::DropDownCombo ||
            control.kind == ControlKind::MultiLineEdit)
            return control.id;
    return 0;
}

void CDialog::OnInitDialog(DialogControls& controls)
{
    // Cleared before the exchange, so that a selection set by DoDataExchange is not wiped.
    for (const auto& control : m_template.controls)
        if (control.kind == ControlKind::DropDownCombo)
            controls.SetCurSel(control.id, -1);
    UpdateData(controls, false);
}

std::optional<ExchangeFailure> CDialog::OnOK(DialogControls& controls)
{
    return UpdateData(controls, true);
}

std::optional<ExchangeFailure> CDialog::UpdateData(DialogControls& controls, bool saveAndValidate)
{
    CDataExchange dx(controls, saveAndValidate);
    try {
        DoDataExchange(dx);
    } catch (const ExchangeError& error) {
        return error.failure;
    }
    return std::nullopt;
}
