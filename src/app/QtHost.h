// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Host.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>

class TemplateDialog;

// The Host of the desktop program: dialogs built from their templates, the file, font and
// folder choosers and the message boxes, each modal to the window in front.
class QtHost : public Host {
public:
    QtHost();
    ~QtHost() override;

    // The window that owns dialogs opened without a modal dialog in front.
    void SetMainWindow(QWidget* window) { m_mainWindow = window; }

    void MessageBox(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    bool AskYesNoOrStopAsking(const std::string& text, bool& dontAskAgain) override;
    void Inform(const std::string& text) override;
    void InformOutcome(const std::string& text, bool allWell) override;
    MessageAnswer RunMessageBox(const PageMessage& message) override;
    void ShowMessageList(const std::vector<PageMessage>& messages) override;
    // Off unless the person chose 表示 → メッセージを 1 ページずつ表示; remembered.
    bool BoxPerPageMessage() override;
    void SetBoxPerPageMessage(bool each);
    int DoModal(CDialog& dialog) override;
    void CreateModeless(CDialog& dialog) override;
    void UpdateModeless(CDialog& dialog) override;
    void DestroyModeless(CDialog& dialog) override;
    void RunBeside(CDialog& dialog, std::stop_source& stop, const std::function<void()>& work) override;
    void OnScreen(const std::function<void()>& call) override;
    bool FileDialog(const FileDialogOptions& options, std::vector<std::string>& paths) override;
    bool FontDialog(LogFont& font, int& pointSizeTenths) override;
    bool BrowseForFolder(const std::string& title, std::string& path) override;

    // While a modeless dialog is up a long operation is running: the frames refuse to close.
    bool Busy() const { return !m_modeless.empty(); }
    TemplateDialog* Modeless(const CDialog& dialog) const;

    // The caption of message boxes: the application's name.
    static QString AppName();
    // The second button of a run's message box.
    static QString ShowRestTogetherText();
    // "EPS Files|*.eps||" as the name filters of a file dialog.
    static QStringList NameFilters(const std::string& filter);
    // The font a font description stands for on this screen, and back.
    static QFont FontFromLogFont(const LogFont& font);
    static void LogFontFromFont(const QFont& chosen, LogFont& font);

private:
    QWidget* Owner() const;

    QPointer<QWidget> m_mainWindow;
    std::map<const CDialog*, TemplateDialog*> m_modeless;
};
