// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFoliotagView;
class CMainFrame;
class QWidget;

// Answers the program's modal dialogs in the order they come: each step gets the dialog just
// shown (a dialog step runs while its dialog is open, so a message box it causes takes the next
// step). A dialog nobody expected fails the test and is cancelled.
class ModalScript {
public:
    using Step = std::function<void(QDialog&)>;
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    ModalScript& Then(Step step);
    std::size_t Pending() const { return m_steps.size(); }
    // Window titles of every dialog seen, in order.
    const QStringList& Seen() const { return m_seen; }
    const QStringList& Unexpected() const { return m_unexpected; }

private:
    void Next(QDialog& dialog);
    std::deque<Step> m_steps;
    QStringList m_seen;
    QStringList m_unexpected;
};

// Controls of a dialog built from a template, by id.
QString ControlText(QDialog& dialog, int id);
void SetControlText(QDialog& dialog, int id, const QString& text);
// Clicks the push button id (IDOK, IDCANCEL or another).
void ClickButton(QDialog& dialog, int id);
int TemplateId(const QDialog& dialog);
// The text of a message box.
QString MessageText(QDialog& dialog);

// Steps for the common cases.
ModalScript::Step Answer(int templateId, std::vector<std::pair<int, QString>> texts, int button);
ModalScript::Step CloseMessage(QString* text = nullptr);
// A yes/no question answered yes; its text in text.
ModalScript::Step AnswerYes(QString* text = nullptr);
// The list of a run's messages at its end; the text of each row's cells joined by "|" in rows.
ModalScript::Step CloseMessageList(QStringList* rows = nullptr);
// The box that sums up a run, which ends every run that started.
ModalScript::Step CloseSummary(QString* text = nullptr);
// A file dialog answered with the given files (full paths) or folder.
ModalScript::Step ChooseFiles(QStringList paths);
ModalScript::Step ChooseFolder(QString path);
ModalScript::Step Reject();

// Generated pages: n grey binary pages (or what the recipe asks) written as name%02d.eps into folder.
struct GeneratedPage;
QStringList WritePages(const std::string& folder, int count, const std::string& stem = "page");
void WriteRgbPage(const std::string& path);

// Row texts of a view.
QStringList RowTexts(const CFoliotagView& view, int row);

class CFoliotagApp;
class CChildFrame;
class OpenPlan;

// A running program with its script of dialog answers; it starts with nothing remembered, or with
// what the program before it kept.
struct RunningApp {
    ModalScript script;
    std::unique_ptr<CFoliotagApp> app;
    explicit RunningApp(bool forget = true);
    ~RunningApp();
    // Starts without arguments and answers the page-count dialog with pages (0: cancels it).
    bool StartWithNewPlan(int pages = 36);
    bool Start(const QStringList& arguments);
    CMainFrame& Frame() const;
    CChildFrame* Active() const;
    CFoliotagView& View() const;
    OpenPlan& Plan() const;
    // Sends a command as a menu item would.
    void Command(int id);
    // The main window active, so keys reach its accelerators.
    bool Activate();
};

// A window's title as shown: "[*]" is the modified mark or nothing.
QString ShownTitle(const QWidget& window);

// Menu item texts of a menu, separators as "-".
QStringList MenuTexts(const class QMenu& menu);
