// SPDX-License-Identifier: MIT
#pragma once

#include "app/QtHost.h"
#include "framework/PathMapping.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class CMainFrame;
class OpenPlan;
class QPrinter;

// The application: start-up, the open plans, the recent-file list and the commands that need
// no plan (new, open, printer setup, About, exit).
class CFoliotagApp : public QObject {
    Q_OBJECT
public:
    CFoliotagApp();
    ~CFoliotagApp() override;

    // The start-up sequence; false ends the program.
    bool InitInstance(const QStringList& arguments);

    CMainFrame& MainFrame() const { return *m_mainFrame; }
    // Null while the program is ending.
    CMainFrame* MainFramePtr() const { return m_mainFrame; }
    QtHost& Host() { return m_host; }
    QPrinter& Printer();

    // A new plan through the page-count dialog; nullptr when cancelled.
    OpenPlan* OnFileNew();
    void OnFileOpen();
    // Opens the plan at path, or brings its window forward when it is open already; nullptr
    // after a failure, which has been shown.
    OpenPlan* OpenDocumentFile(const QString& path);
    // A plan of the recent-file list, by its place; one that cannot be opened leaves the list.
    void OpenRecentFile(int index);
    void OnAppAbout();
    // ヘルプ → 使い方: the guide installed with the program.
    void OnHelpGuide();
    void OnFilePrintSetup();
    // 設定 → パスの対応…: the user's mappings edited, starting with the prefixes the active plan needs that no
    // mapping covers, and every open plan's paths found anew.
    void OnPathMappings(OpenPlan* active = nullptr);
    // The configured path mappings; a line that cannot be read is told in a message and left out.
    std::vector<PathMapping> PathMappings();

    // Asks to save every changed plan; false when the user cancelled one.
    bool SaveAllModified();
    void CloseAllDocuments();

    const std::vector<OpenPlan*>& Plans() const { return m_plans; }
    void PlanClosed(OpenPlan* plan);

    QStringList RecentFiles() const { return m_recent; }
    void AddToRecentFileList(const QString& path);

    static constexpr int kRecentFiles = 4;

private:
    bool ProcessShellCommand(const QStringList& arguments);
    bool PrintFromShell(const QString& path, const QString& printerName);
    void LoadStdProfileSettings();
    void SaveRecentFiles() const;
    OpenPlan* Adopt(std::unique_ptr<class CFoliotagDoc> document, const QString& title);
    // Once, after a plan opened: its Windows prefixes that no mapping covers, with the offer to
    // map them, else how many of its pages' files are missing.
    void TellWhatIsMissing(OpenPlan& plan);

    QtHost m_host;
    CMainFrame* m_mainFrame = nullptr;
    std::vector<OpenPlan*> m_plans;
    std::vector<OpenPlan*> m_closedPlans;
    QStringList m_recent;
    int m_untitledCount = 0;
    std::unique_ptr<QPrinter> m_printer;
};
