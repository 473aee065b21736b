// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Dialog.h"
#include "framework/Host.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A host driven by a script instead of a person, for tests and the command line. Each modal
// dialog takes the next DialogScript: it sets control texts and selections by id, presses
// buttons, then OK or Cancel through the dialog's own exchange. A refused OK records the
// validation message and takes the next script for the same open dialog; with no script left
// a dialog is cancelled.
class ScriptedHost : public Host {
public:
    struct DialogScript {
        std::map<int, std::string> texts;
        std::map<int, int> selections;
        std::vector<int> pressBefore; // buttons pressed before the closing one
        int button = IDOK;
    };

    // What a dialog showed when it opened, and what it held when it closed.
    struct DialogRecord {
        int templateId = 0;
        std::map<int, std::string> openingTexts;
        std::map<int, int> openingSelections;
        std::vector<std::string> validationMessages;
        int initialFocus = 0;
        int result = IDCANCEL;
    };

    std::deque<DialogScript> dialogs;
    std::deque<std::optional<std::vector<std::string>>> fileDialogs;
    std::deque<std::optional<std::pair<LogFont, int>>> fontDialogs;
    std::deque<std::optional<std::string>> folders;
    // Answers to the yes/no questions in turn; with none left the answer is no.
    std::deque<bool> answers;
    // How each message of a run is closed; OK once none is left.
    std::deque<MessageAnswer> runMessageAnswers;

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<DialogRecord> records;
    std::vector<FileDialogOptions> fileDialogRequests;
    std::vector<std::string> folderTitles;
    std::vector<std::string> folderStarts; // the path each folder chooser started from
    // Messages of runs (the text of each also in messages), and each list shown at the end of a run.
    std::vector<PageMessage> runMessages;
    std::vector<std::vector<PageMessage>> messageLists;
    // Each refresh of a modeless dialog: its control texts.
    std::vector<std::map<int, std::string>> modelessUpdates;
    int modelessCreated = 0;
    int modelessDestroyed = 0;
    // The texts of the boxes that told how something went (Inform), apart from the messages.
    std::vector<std::string> informed;
    // The Cancel of the dialog RunBeside shows, pressed once it was refreshed this many times
    // (0: before the work starts).
    std::optional<std::size_t> cancelAtUpdate;

    // Called for every message box as it is shown (the command line prints them).
    std::function<void(const std::string&)> onMessage;

    void MessageBox(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    MessageAnswer RunMessageBox(const PageMessage& message) override;
    void ShowMessageList(const std::vector<PageMessage>& messages) override;
    int DoModal(CDialog& dialog) override;
    void CreateModeless(CDialog& dialog) override;
    void UpdateModeless(CDialog& dialog) override;
    void DestroyModeless(CDialog& dialog) override;
    void Inform(const std::string& text) override;
    void RunBeside(CDialog& dialog, std::stop_source& stop, const std::function<void()>& work) override;
    bool FileDialog(const FileDialogOptions& options, std::vector<std::string>& paths) override;
    bool FontDialog(LogFont& font, int& pointSizeTenths) override;
    bool BrowseForFolder(const std::string& title, std::string& path) override;

private:
    std::stop_source* m_besideStop = nullptr;
};

// Controls held as plain texts, for scripted dialogs.
class ControlTexts : public DialogControls {
public:
    std::map<int, std::string> texts;
    std::map<int, int> selections;

    std::string GetText(int id) const override;
    void SetText(int id, const std::string& text) override;
    int GetCurSel(int id) const override;
    void SetCurSel(int id, int index) override;
    // A progress bar as the text "position / total".
    void SetProgress(int id, int position, int total) override;
};
