// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Dialog.h"

#include <QDialog>
#include <QFont>

#include <functional>
#include <map>

class Host;

// The dialog font resolved through fontconfig (a Japanese face stands in for one not installed)
// at its point size on this screen.
QFont ResolveDialogFont(const std::string& faceName, int points);

// Dialog units to pixels with a font's metrics: horizontal units are a quarter of the average
// character width, vertical units an eighth of the character height.
struct DialogUnits {
    int baseX = 0;
    int baseY = 0;
    explicit DialogUnits(const QFont& font);
    int X(int units) const;
    int Y(int units) const;
};

// A window built from a dialog template: the controls at their places in the template's font,
// in template order (the tab order). OK runs the dialog's exchange; a failure shows its message,
// selects the field and keeps the window open. Cancel exchanges nothing. A modeless one is not
// closed by the user: its Cancel button, Escape and close box only ask its stop request.
class TemplateDialog : public QDialog, public DialogControls {
    Q_OBJECT
public:
    TemplateDialog(CDialog& dialog, Host& host, QWidget* parent, bool modeless = false);

    std::string GetText(int id) const override;
    void SetText(int id, const std::string& text) override;
    int GetCurSel(int id) const override;
    void SetCurSel(int id, int index) override;
    // The bar at position of total, "n / N" on it.
    void SetProgress(int id, int position, int total) override;

    QWidget* Control(int id) const;
    // Gives the keyboard focus to id, or to the first tab stop when id is 0.
    void FocusControl(int id);

    void reject() override;

    // What Cancel, Escape and the close box of a modeless dialog ask; the first ask disables
    // the Cancel button, whose work is then done.
    void SetStopRequest(std::function<void()> request) { m_stopRequest = std::move(request); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnButton(int id);
    void AskStop();

    CDialog& m_dialog;
    Host& m_host;
    bool m_modeless;
    std::function<void()> m_stopRequest;
    std::map<int, QWidget*> m_controls;
    QWidget* m_firstTabStop = nullptr;
};
