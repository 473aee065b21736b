// SPDX-License-Identifier: MIT
#include "app/CFoliotagApp.h"

#include "app/CAboutDlg.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/GuideWindow.h"
#include "app/OpenPlan.h"
#include "app/Remembered.h"
#include "framework/CException.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanPaths.h"
#include "plan/Relink.h"
#include "settings/PathMappingDialog.h"
#include "settings/PathMappingFile.h"
#include "ui/Guarded.h"
#include "ui/ModalRunner.h"
#include "ui/PlanPrinter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {
// The recent plans' group and "File1".."File4" keys keep the names the settings have always had.
const QString kRecentGroup = QStringLiteral("Recent File List");

// Gives one spelling per file, so that paths can be compared as strings. canonicalFilePath is
// empty for a file that does not exist; the cleaned absolute path then stands in, so a missing
// "a/../b.dai" under /home/u becomes "/home/u/b.dai".
QString CanonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
} // namespace

CFoliotagApp::CFoliotagApp() = default;

CFoliotagApp::~CFoliotagApp()
{
    // The windows go first: each view leaves its document before the plans are deleted.
    CMainFrame* frame = m_mainFrame;
    // Cleared before the delete, because plans may signal while their windows go; the handlers in
    // Adopt and PlanClosed test this pointer and then leave the half-destroyed frame alone.
    m_mainFrame = nullptr;
    delete frame;
    for (OpenPlan* plan : m_plans)
        delete plan;
    // Closed plans whose queued deletion has not run yet; the timer of PlanClosed cannot fire once
    // this object is gone.
    for (OpenPlan* plan : m_closedPlans)
        delete plan;
}

bool CFoliotagApp::InitInstance(const QStringList& arguments)
{
    // Comes first because LoadStdProfileSettings opens a default QSettings right after it.
    Remembered::UseSettingsPlace();
    LoadStdProfileSettings();
    m_mainFrame = new CMainFrame(*this);
    if (!m_mainFrame->LoadFrame())
        return false;
    // Must precede the command line, since opening a plan can already show messages through the
    // host.
    m_host.SetMainWindow(m_mainFrame);
    m_mainFrame->setAcceptDrops(true);
    // The .dai file type comes from the installed desktop entry and MIME type, not from here.
    if (!ProcessShellCommand(arguments))
        return false;
    // Shown only after the command line is handled; a print run has returned false by now.
    m_mainFrame->show();
    m_mainFrame->UpdateCommandUI();
    return true;
}

// Returns false only for a print run, which makes InitInstance end the program. The loop starts at
// index 0, so the list must not contain the program's own name, which would be taken for a plan.
bool CFoliotagApp::ProcessShellCommand(const QStringList& arguments)
{
    QStringList files;
    QString printer;
    bool print = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("/p") || argument == QLatin1String("-p") ||
            argument == QLatin1String("--print")) {
            print = true;
        } else if (argument == QLatin1String("/pt") || argument == QLatin1String("-pt") ||
                   argument == QLatin1String("--print-to")) {
            print = true;
            // Needs both a file and a printer after the switch. "-pt a.dai Laser drv port b.dai"
            // queues a.dai for Laser, skips drv and port, then queues b.dai. With "-pt a.dai"
            // alone only the print flag is set, and a.dai is picked up as a plain file with no
            // printer named.
            if (i + 2 < arguments.size()) {
                files << arguments[i + 1];
                printer = arguments[i + 2];
                i += 2;
                // Printing goes by the printer's name; a driver and port after it are skipped.
                for (int extra = 0;
                     extra < 2 && i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-')); ++extra)
                    ++i;
            }
        } else if (argument == QLatin1String("/dde") || argument == QLatin1String("/Automation") ||
                   argument == QLatin1String("/Embedding")) {
            // Sent by a shell that starts the program to talk to it; there is no file to open.
            return true;
        } else {
            files << argument;
        }
    }
    if (print) {
        // Print the plan and end, without showing the window.
        for (const QString& file : files)
            PrintFromShell(file, printer);
        return false;
    }
    if (files.isEmpty()) {
        // The result is not checked: cancelling the page-count dialog still starts the program,
        // with no plan open.
        OnFileNew();
        return true;
    }
    // A plan that fails to open stops neither the ones after it nor the start-up.
    for (const QString& file : files)
        OpenDocumentFile(file);
    return true;
}

// The document stays local and never passes through Adopt, so it gets no window and no place in
// the recent list, and it is freed on return. True means PrintPlan returned more than zero.
bool CFoliotagApp::PrintFromShell(const QString& path, const QString& printerName)
{
    auto document = std::make_unique<CFoliotagDoc>(m_host);
    // The mappings go in before the plan is read, here as in OpenDocumentFile.
    document->m_pathMappings = PathMappings();
    if (!RunGuarded(m_host, [&] { document->OnOpenDocument(QFile::encodeName(path).toStdString()); }))
        return false;
    QPrinter& printer = Printer();
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    return PrintPlan(*document, QFileInfo(path).fileName(), printer) > 0;
}

QPrinter& CFoliotagApp::Printer()
{
    // Made on first use and then kept, so what the user sets in the printer setup still holds for
    // later printing in the same run.
    if (!m_printer)
        m_printer = MakePlanPrinter();
    return *m_printer;
}

void CFoliotagApp::OpenRecentFile(int index)
{
    if (index < 0 || index >= m_recent.size())
        return;
    // A copy, because a successful open reorders m_recent while the path is still in use.
    const QString path = m_recent[index];
    if (!OpenDocumentFile(path)) {
        m_recent.removeAll(path);
        SaveRecentFiles();
    }
}

// Takes over the document and makes the plan one of m_plans, whose raw pointers this class owns
// until PlanClosed or the destructor deletes them. Signals are connected and the plan is listed
// before CreateFrame, so nothing sent while the window is built gets lost.
OpenPlan* CFoliotagApp::Adopt(std::unique_ptr<CFoliotagDoc> document, const QString& title)
{
    auto* plan = new OpenPlan(*this, std::move(document), title);
    connect(plan, &OpenPlan::titleChanged, this, [this] {
        if (m_mainFrame)
            m_mainFrame->UpdateTitle();
    });
    connect(plan, &OpenPlan::saved, this, &CFoliotagApp::AddToRecentFileList);
    connect(plan, &OpenPlan::closed, this, &CFoliotagApp::PlanClosed);
    m_plans.push_back(plan);
    plan->CreateFrame();
    return plan;
}

OpenPlan* CFoliotagApp::OnFileNew()
{
    auto document = std::make_unique<CFoliotagDoc>(m_host);
    document->m_pathMappings = PathMappings();
    if (!document->OnNewDocument())
        return nullptr;
    // The counter rises only once the dialog was accepted, so a cancelled plan uses up no number:
    // the first plan is "Fotag1", the next "Fotag2". Numbers of closed plans are not used again.
    return Adopt(std::move(document), QStringLiteral("Fotag%1").arg(++m_untitledCount));
}

void CFoliotagApp::OnFileOpen()
{
    QFileDialog dialog(m_mainFrame);
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setWindowTitle(QStringLiteral("開く"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Fotag ﾌｧｲﾙ (*.dai)"), QStringLiteral("すべてのﾌｧｲﾙ (*)")});
    PrepareFileDialog(dialog, QStringLiteral("dai"));
    const int result = ExecModal(dialog);
    // Runs before the result is checked, so a cancelled dialog is remembered too.
    RememberFileDialog(dialog, QStringLiteral("dai"));
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenDocumentFile(dialog.selectedFiles().front());
}

OpenPlan* CFoliotagApp::OpenDocumentFile(const QString& path)
{
    const QString canonical = CanonicalPath(path);
    for (OpenPlan* plan : m_plans) {
        const QString open = QFile::decodeName(QByteArray::fromStdString(plan->Document().GetPathName()));
        // A plan not yet saved has an empty path and matches nothing. One without frames is passed
        // over, as there is no window to bring forward.
        if (!open.isEmpty() && CanonicalPath(open) == canonical && !plan->Frames().empty()) {
            m_mainFrame->MdiArea().setActiveSubWindow(plan->Frames().front());
            return plan;
        }
    }
    auto document = std::make_unique<CFoliotagDoc>(m_host);
    document->m_pathMappings = PathMappings();
    // On failure the unique_ptr frees the document, and neither m_plans nor the recent list has
    // changed.
    if (!RunGuarded(m_host, [&] { document->OnOpenDocument(QFile::encodeName(canonical).toStdString()); }))
        return nullptr;
    AddToRecentFileList(canonical);
    OpenPlan* plan = Adopt(std::move(document), QFileInfo(canonical).fileName());
    TellWhatIsMissing(*plan);
    return plan;
}

// Shows at most one of two messages. Unmapped prefixes come first, and the missing files are then
// not counted, even when the user declines to map them now.
void CFoliotagApp::TellWhatIsMissing(OpenPlan& plan)
{
    const CFoliotagDoc& doc = plan.Document();
    const std::vector<std::string> prefixes = UnmappedPrefixes(doc);
    if (!prefixes.empty()) {
        std::string names;
        for (const std::string& prefix : prefixes)
            names += (names.empty() ? "" : "、") + prefix;
        const std::string question =
            "この台割の Windows のパスには、このコンピューターで対応するフォルダーがありません：" + names +
            "\n今すぐ対応を設定しますか？（あとで 設定 → パスの対応… でもできます）";
        if (m_host.AskYesNo(question))
            OnPathMappings(&plan);
        return;
    }
    // Reached only when every prefix is covered; a count of zero stays silent.
    if (const std::size_t missing = MissingSources(doc).size(); missing > 0)
        m_host.MessageBox(std::to_string(missing) +
                          " ページの元ファイルが見つかりません。一覧の「不明」の行です。移したときは 編集 → "
                          "リンクの再設定… で探せます。");
}

// Reads the configuration afresh on each call and gathers all faulty lines into one message. The
// readable mappings are returned in either case.
std::vector<PathMapping> CFoliotagApp::PathMappings()
{
    LoadedMappings loaded = ConfiguredPathMappings();
    if (!loaded.japaneseFaults.empty()) {
        std::string message = "パスの対応の設定に読めない行があります。その行は使いません。\n";
        for (const std::string& fault : loaded.japaneseFaults)
            message += fault + "\n";
        m_host.MessageBox(message + "設定 → パスの対応… で直してください。");
    }
    // Returning a member of a local would copy it; std::move avoids that.
    return std::move(loaded.mappings);
}

void CFoliotagApp::OnPathMappings(OpenPlan* active)
{
    const std::vector<std::string> needed = active ? UnmappedPrefixes(active->Document()) : std::vector<std::string>{};
    bool written = false;
    // Stops on a failure and also when the editor wrote nothing, so the open plans are touched
    // only after a real change.
    if (!RunGuarded(m_host, [&] { written = EditPathMappings(m_host, needed); }) || !written)
        return;
    // The open plans find their paths anew; what was edited in them stays as it is.
    const std::vector<PathMapping> mappings = PathMappings();
    // Views are refreshed only for plans where ApplyPathMappings returns true.
    for (OpenPlan* plan : m_plans)
        if (ApplyPathMappings(plan->Document(), mappings))
            plan->Document().UpdateAllViews(nullptr, 0, nullptr);
}

void CFoliotagApp::OnHelpGuide()
{
    ShowGuide(m_mainFrame, m_host);
}

void CFoliotagApp::OnAppAbout()
{
    CAboutDlg dialog;
    m_host.DoModal(dialog);
}

void CFoliotagApp::OnFilePrintSetup()
{
    // Both dialogs below work on the shared printer, so the choice carries over to the next print.
    QPrinter& printer = Printer();
    // The page setup needs a printer of the system's; without one the print dialog chooses the
    // printer (a PDF file among them) and its paper.
    if (printer.outputFormat() == QPrinter::NativeFormat && !QPrinterInfo::availablePrinters().isEmpty()) {
        QPageSetupDialog dialog(&printer, m_mainFrame);
        dialog.setWindowTitle(QStringLiteral("ﾌﾟﾘﾝﾀの設定"));
        ExecModal(dialog);
        return;
    }
    QPrintDialog dialog(&printer, m_mainFrame);
    dialog.setWindowTitle(QStringLiteral("ﾌﾟﾘﾝﾀの設定"));
    ExecModal(dialog);
}

// Stops at the first plan the user cancels; plans saved before it stay saved.
bool CFoliotagApp::SaveAllModified()
{
    for (OpenPlan* plan : std::vector<OpenPlan*>(m_plans))
        if (!plan->SaveModified())
            return false;
    return true;
}

void CFoliotagApp::CloseAllDocuments()
{
    // Loops over a copy, because closing a plan's last window can lead to PlanClosed, which erases
    // from m_plans and would invalidate the iterators.
    for (OpenPlan* plan : std::vector<OpenPlan*>(m_plans))
        plan->CloseAllFrames();
}

void CFoliotagApp::PlanClosed(OpenPlan* plan)
{
    m_plans.erase(std::remove(m_plans.begin(), m_plans.end(), plan), m_plans.end());
    // The plan may still be on the call stack, as this slot runs from its own signal, so it is
    // parked here rather than deleted.
    m_closedPlans.push_back(plan);
    // Deleted once the command that closed it has returned.
    QTimer::singleShot(0, this, [this] {
        // Deletes everything parked so far. When two plans close in one command, the first timer
        // frees both and the second finds the list empty.
        for (OpenPlan* closed : m_closedPlans)
            delete closed;
        m_closedPlans.clear();
    });
    if (m_mainFrame)
        m_mainFrame->UpdateTitle();
}

void CFoliotagApp::LoadStdProfileSettings()
{
    QSettings settings;
    settings.beginGroup(kRecentGroup);
    m_recent.clear();
    // Empty entries are skipped and the gap closes: with only File1 and File3 set, they become
    // places 0 and 1.
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString path = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty())
            m_recent << path;
    }
}

void CFoliotagApp::SaveRecentFiles() const
{
    QSettings settings;
    settings.beginGroup(kRecentGroup);
    // Visits all four keys, so a shorter list leaves no stale entry: with two plans, File1 and
    // File2 are written, File3 and File4 removed.
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        if (i <= m_recent.size())
            settings.setValue(key, m_recent[i - 1]);
        else
            settings.remove(key);
    }
}

void CFoliotagApp::AddToRecentFileList(const QString& path)
{
    const QString canonical = CanonicalPath(path);
    // Removing before prepending keeps a path from appearing twice. From A, B, C, D, adding C
    // gives C, A, B, D; adding E instead gives E, A, B, C, with D dropped.
    m_recent.removeAll(canonical);
    m_recent.prepend(canonical);
    while (m_recent.size() > kRecentFiles)
        m_recent.removeLast();
    SaveRecentFiles();
}
