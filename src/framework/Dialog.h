// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Host;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDC_STATIC = -1;

// MultiLineEdit: an edit field of several lines, its text with "\n" between them.
enum class ControlKind {
    DefPushButton,
    PushButton,
    Static,
    SunkenStatic,
    Edit,
    DropDownCombo,
    DropDownList, // a combo box that takes only its entries
    ProgressBar,
    Icon,
    MultiLineEdit,
    GroupBox, // a frame with a caption around the controls that follow it
    CheckBox  // its selection is 1 when checked, 0 when not
};

// One control of a dialog resource: kind, id, text and rectangle in dialog units.
struct ControlTemplate {
    ControlKind kind;
    int id;
    std::string text;
    int x, y, width, height;
    std::vector<std::string> items; // a combo box's initial list
};

// A dialog resource as data, which the Qt host turns into a window.
struct DialogTemplate {
    int id;
    std::string caption;
    int width, height;
    std::vector<ControlTemplate> controls;
    std::string fontName = "ＭＳ Ｐゴシック";
    int fontPoints = 9;

    const ControlTemplate* Find(int controlId) const;
};

// The live controls of a running dialog, as the exchange sees them: texts by id and the
// selection of a combo box (-1 for none).
class DialogControls {
public:
    virtual ~DialogControls() = default;
    virtual std::string GetText(int id) const = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual int GetCurSel(int id) const = 0;
    virtual void SetCurSel(int id, int index) = 0;
    // A progress bar at position of total; controls without one ignore it.
    virtual void SetProgress(int, int, int) {}
};

// A field that did not convert or was out of range: the host shows the message, selects the
// control and keeps the dialog open.
struct ExchangeFailure {
    int controlId;
    std::string message;
};

class CDataExchange {
public:
    CDataExchange(DialogControls& controls, bool saveAndValidate)
        : m_controls(controls), m_bSaveAndValidate(saveAndValidate)
    {
    }
    DialogControls& m_controls;
    const bool m_bSaveAndValidate;
    int m_lastControl = 0;

    [[noreturn]] void Fail(const std::string& message) const;
};

void DDX_Text(CDataExchange& dx, int id, unsigned& value);
void DDX_Text(CDataExchange& dx, int id, float& value);
void DDX_Text(CDataExchange& dx, int id, std::string& value);
// Shows position of total on progress bar id; nothing is read back.
void DDX_Progress(CDataExchange& dx, int id, int position, int total);
// Checks the value just exchanged; only when saving.
void DDV_MinMaxUInt(CDataExchange& dx, unsigned value, unsigned minimum, unsigned maximum);
void DDV_MinMaxFloat(CDataExchange& dx, float value, float minimum, float maximum);

// The framework's validation messages.
std::string ParseUIntMessage();
std::string ParseRealMessage();
std::string UIntRangeMessage(unsigned minimum, unsigned maximum);
std::string RealRangeMessage(float minimum, float maximum);

// The short form the framework shows a float in (87.0 as "87").
std::string FormatDialogFloat(float value);

// A dialog as data: its template, its members and their exchange. Hosts run it.
class CDialog {
public:
    explicit CDialog(DialogTemplate dialogTemplate) : m_template(std::move(dialogTemplate)) {}
    virtual ~CDialog() = default;

    const DialogTemplate& Template() const { return m_template; }

    virtual void DoDataExchange(CDataExchange&) {}
    // Fills the controls from the members.
    virtual void OnInitDialog(DialogControls& controls);
    // Controls into members; a failure keeps the dialog open.
    virtual std::optional<ExchangeFailure> OnOK(DialogControls& controls);
    // A push button other than OK and Cancel.
    virtual void OnCommand(int, DialogControls&, Host&) {}
    // Another entry chosen in the combo box id, by the person or by the program.
    virtual void OnSelChange(int, DialogControls&) {}
    // The control that takes the keyboard focus, its text selected, when the dialog is shown:
    // the first edit field or combo box of the template, else 0 (the first tab stop).
    virtual int InitialFocus() const;

    // Runs the exchange in one direction; a failure is returned, not thrown.
    std::optional<ExchangeFailure> UpdateData(DialogControls& controls, bool saveAndValidate);

private:
    DialogTemplate m_template;
};
