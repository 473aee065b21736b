// SPDX-License-Identifier: MIT
#include "app/TemplateDialog.h"

#include "app/ElidedLabel.h"
#include "app/FitToText.h"
#include "framework/Host.h"
#include "framework/MulDiv.h"
#include "numbering/FontMatch.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <memory>

// Builds a live Qt window from a dialog template and lets the CDialog behind it reach the controls
// by id. The constructor resolves the font, measures it into DialogUnits, makes the widgets in
// template order and files those with an id of their own in m_controls. The text, selection and
// progress methods look a widget up there and act on its class. Clicks go to OnButton, which runs
// the dialog's OnOK or OnCommand, while Cancel, Escape and the close box of a modeless window end
// in AskStop.
QFont ResolveDialogFont(const std::string& faceName, int points)
{
    // The requested name stays in use when no match is found either; Qt then picks a substitute by
    // its own rules.
    QString family = QString::fromStdString(faceName);
    if (!QFontDatabase::families().contains(family)) {
        // The face a Japanese system would use in its place.
        if (const std::string matched = MatchedFamily(faceName); !matched.empty())
            family = QString::fromStdString(matched);
    }
    QFont font(family);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Adding 0.5 before the cast rounds to the nearest whole dpi. Without a screen 96 is assumed.
    const int dpi = screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
    // A point is 1/72 inch, so 9 points at 96 dpi give 9 * 96 / 72 = 12 pixels. The floor of 1 is
    // there because Qt refuses a pixel size of zero or less.
    font.setPixelSize(std::max(1, MulDiv(points, dpi, 72)));
    return font;
}

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The string holds 52 letters, so dividing by 26 gives twice the average width, and adding 1
    // before halving rounds it. An advance of 338 gives 13, then 14 / 2 = 7.
    baseX = (alphabet / 26 + 1) / 2;
    baseY = metrics.height();
}

int DialogUnits::X(int units) const
{
    // With baseX 7, 20 units become 20 * 7 / 4 = 35 pixels.
    return MulDiv(units, baseX, 4);
}
int DialogUnits::Y(int units) const
{
    // With baseY 16, 14 units become 14 * 16 / 8 = 28 pixels.
    return MulDiv(units, baseY, 8);
}

// The dialog and the host are kept as references and must outlive the window. The widgets are
// children of the window, so Qt deletes them with it and m_controls holds plain pointers that own
// nothing.
TemplateDialog::TemplateDialog(CDialog& dialog, Host& host, QWidget* parent, bool modeless)
    : QDialog(parent), m_dialog(dialog), m_host(host), m_modeless(modeless)
{
    const DialogTemplate& resource = dialog.Template();
    // Exactly a caption, a system menu and a close box: the window manager offers no maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString::fromStdString(resource.caption));
    setObjectName(QStringLiteral("dialog%1").arg(resource.id));
    setProperty("templateId", resource.id);
    const QFont font = ResolveDialogFont(resource.fontName, resource.fontPoints);
    // Set before the controls are made, so they inherit the same font that the units are measured
    // with.
    setFont(font);
    const DialogUnits units(font);
    setFixedSize(units.X(resource.width), units.Y(resource.height));

    QWidget* previous = nullptr;
    int staticCount = 0;
    for (const ControlTemplate& control : resource.controls) {
        const QString text = QString::fromStdString(control.text);
        QWidget* widget = nullptr;
        bool tabStop = true;
        switch (control.kind) {
        case ControlKind::DefPushButton:
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, this);
            const bool isDefault = control.kind == ControlKind::DefPushButton;
            button->setDefault(isDefault);
            // A button that opens something (参照) leaves Enter to OK once what it opened is
            // closed; OK and Cancel take it while they have the focus.
            button->setAutoDefault(isDefault || control.id == IDCANCEL || control.id == IDOK);
            // The id is copied for the handler, which runs long after this loop's reference to the
            // control is gone.
            const int id = control.id;
            connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
            widget = button;
            break;
        }
        case ControlKind::Static:
        case ControlKind::SunkenStatic: {
            // A sunken field shows a path: cut in the middle when too long, whole in its tool tip.
            auto* label =
                control.kind == ControlKind::SunkenStatic ? new ElidedLabel(text, this) : new QLabel(text, this);
            // Keeps Qt from reading a path or message that looks like markup as rich text.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            if (control.kind == ControlKind::SunkenStatic) {
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            } else {
                label->setWordWrap(true);
            }
            widget = label;
            tabStop = false;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(text, this);
            widget = edit;
            break;
        }
        case ControlKind::MultiLineEdit: {
            auto* edit = new QPlainTextEdit(text, this);
            // Tab moves on, as in every other field; Enter begins a new line.
            edit->setTabChangesFocus(true);
            // A long line scrolls sideways instead of wrapping, so a line on screen is a line of
            // the text.
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            widget = edit;
            break;
        }
        case ControlKind::DropDownCombo:
        case ControlKind::DropDownList: {
            auto* combo = new QComboBox(this);
            // A list takes nothing typed: what is not one of its entries cannot be chosen.
            combo->setEditable(control.kind == ControlKind::DropDownCombo);
            // Otherwise Enter in an editable combo would add the typed text to its list.
            combo->setInsertPolicy(QComboBox::NoInsert);
            for (const std::string& item : control.items)
                combo->addItem(QString::fromStdString(item));
            // Qt makes the first item added to an empty combo the current one; this returns to no
            // selection.
            combo->setCurrentIndex(-1);
            const int id = control.id;
            // Connected after the items are in and the selection is reset, so building the list
            // does not call OnSelChange. Later index changes do, whether the user or SetCurSel
            // makes them.
            connect(combo, &QComboBox::currentIndexChanged, this, [this, id] { m_dialog.OnSelChange(id, *this); });
            widget = combo;
            break;
        }
        case ControlKind::CheckBox: {
            widget = new QCheckBox(text, this);
            break;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(this);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            widget = bar;
            tabStop = false;
            break;
        }
        case ControlKind::GroupBox: {
            // Made before the controls it surrounds, so it lies under them.
            auto* box = new QGroupBox(text, this);
            widget = box;
            tabStop = false;
            break;
        }
        case ControlKind::Icon: {
            auto* label = new QLabel(this);
            // No icon is set on this dialog, so windowIcon() falls back to the application's.
            label->setPixmap(windowIcon().pixmap(32, 32));
            widget = label;
            tabStop = false;
            break;
        }
        }
        // A combo's height in a dialog template covers its dropped list too, so the closed box is
        // held to the height Qt suggests for it.
        int height = units.Y(control.height);
        if (control.kind == ControlKind::DropDownCombo || control.kind == ControlKind::DropDownList)
            height = std::min(height, widget->sizeHint().height());
        widget->setGeometry(units.X(control.x), units.Y(control.y), units.X(control.width), height);
        // IDC_STATIC is shared by controls nobody looks up, so those stay out of m_controls and
        // get a running number as their name. Should two other controls share an id, the later one
        // is found.
        if (control.id != IDC_STATIC) {
            widget->setObjectName(QStringLiteral("control%1").arg(control.id));
            m_controls[control.id] = widget;
        } else {
            widget->setObjectName(QStringLiteral("static%1").arg(staticCount++));
        }
        widget->setProperty("controlId", control.id);
        if (tabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (!m_firstTabStop)
                m_firstTabStop = widget;
            // Links the stops in pairs: for A, B, C the calls are (A, B) and (B, C), whatever lies
            // between them without a tab stop.
            if (previous)
                setTabOrder(previous, widget);
            previous = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
    }
    // The template's units come from the metrics of another font: make room where ours is wider.
    FitControlsToText(*this, units.X(7));
}

// Null for an unknown id. The accessors rely on qobject_cast turning null into null, so for such
// an id the getters give their default and the setters do nothing.
QWidget* TemplateDialog::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// A check box, group box or progress bar matches none of the casts and gives an empty text.
std::string TemplateDialog::GetText(int id) const
{
    QWidget* widget = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text().toStdString();
    if (auto* lines = qobject_cast<QPlainTextEdit*>(widget))
        return lines->toPlainText().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text().toStdString();
    return {};
}

// ElidedLabel is tried before QLabel because it is a QLabel as well and would otherwise get the
// plain setText. On a combo that is not editable setEditText has no effect, so a list's choice is
// changed through SetCurSel.
void TemplateDialog::SetText(int id, const std::string& text)
{
    QWidget* widget = Control(id);
    const QString value = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
        // Shows the beginning of a text too long for the field, not its end.
        edit->setCursorPosition(0);
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget))
        lines->setPlainText(value);
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setEditText(value);
    else if (auto* elided = qobject_cast<ElidedLabel*>(widget))
        elided->SetFullText(value);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(value);
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        button->setText(value);
}

// For a combo the index, or -1 for no selection; for a check box 1 or 0; for anything else -1.
int TemplateDialog::GetCurSel(int id) const
{
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        // A text typed into the edit field that is no entry of the list selects nothing.
        const int index = combo->currentIndex();
        // With entry "A4" chosen and then edited to "A4x", the combo still has that index, but the
        // texts differ and the answer is -1.
        if (index >= 0 && combo->itemText(index) != combo->currentText())
            return -1;
        return index;
    }
    if (auto* box = qobject_cast<QCheckBox*>(Control(id)))
        return box->isChecked() ? 1 : 0;
    return -1;
}

void TemplateDialog::SetCurSel(int id, int index)
{
    if (auto* combo = qobject_cast<QComboBox*>(Control(id))) {
        // An index outside the list clears the selection: with 3 entries 0 to 2 are taken, and 3
        // or -1 become -1.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        if (combo->currentIndex() < 0)
            combo->setEditText(QString());
    }
    // Only 1 ticks the box; 0, -1 and other values clear it.
    if (auto* box = qobject_cast<QCheckBox*>(Control(id)))
        box->setChecked(index == 1);
}

void TemplateDialog::SetProgress(int id, int position, int total)
{
    if (auto* bar = qobject_cast<QProgressBar*>(Control(id))) {
        // A range of 0 to 0 would make Qt show a busy bar, so the end is at least 1. The bar is
        // clamped but the text is not: position 7 of 5 fills the bar and reads "7 / 5".
        bar->setRange(0, std::max(total, 1));
        bar->setValue(std::clamp(position, 0, std::max(total, 1)));
        bar->setFormat(QStringLiteral("%1 / %2").arg(position).arg(total));
        bar->setTextVisible(true);
        bar->setAlignment(Qt::AlignCenter);
    }
}

void TemplateDialog::FocusControl(int id)
{
    // m_firstTabStop is null in a template without a tab stop, and then nothing takes the focus.
    QWidget* widget = id != 0 ? Control(id) : m_firstTabStop;
    if (!widget)
        return;
    widget->setFocus(Qt::OtherFocusReason);
    // Selecting the whole value lets the next keystroke replace it.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

void TemplateDialog::AskStop()
{
    // Until SetStopRequest has been called, an ask does nothing and Cancel stays enabled.
    if (!m_stopRequest)
        return;
    // Disabled before the request runs. Escape and the close box still come here afterwards, so
    // the request has to bear being called again.
    if (QWidget* cancel = Control(IDCANCEL))
        cancel->setEnabled(false);
    m_stopRequest();
}

void TemplateDialog::OnButton(int id)
{
    // In a modeless window buttons other than Cancel do nothing, not even OK.
    if (m_modeless) {
        if (id == IDCANCEL)
            AskStop();
        return;
    }
    if (id == IDOK) {
        // OnOK reads the controls through this object and returns a failure or nothing. The
        // message comes first and the focus after it, so the user returns to the field named by
        // controlId with its text selected.
        if (const auto failure = m_dialog.OnOK(*this)) {
            m_host.MessageBox(failure->message);
            FocusControl(failure->controlId);
            return;
        }
        accept();
    } else if (id == IDCANCEL) {
        QDialog::reject();
    } else {
        // Neither accept nor reject is called here, so the window stays open after such a button.
        m_dialog.OnCommand(id, *this, m_host);
    }
}

void TemplateDialog::reject()
{
    // Escape and the close box cancel a modal dialog; a modeless one stays until its creator ends it.
    if (!m_modeless)
        QDialog::reject();
    else
        AskStop();
}

// Ignoring the event keeps a modeless window on screen while its work winds down.
void TemplateDialog::closeEvent(QCloseEvent* event)
{
    if (m_modeless) {
        event->ignore();
        AskStop();
    } else
        QDialog::closeEvent(event);
}
