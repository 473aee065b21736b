// SPDX-License-Identifier: MIT
#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/Pictures.h"
#include "ui/CFoliotagView.h"

#include "framework/Version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace {

// FOLIOTAG_SCREENSHOT=FILE: once the window is up, its picture goes to FILE and the program
// ends. scripts/screenshot uses it for the README.
void SaveWindowPictureAndQuit(CMainFrame& frame, const QString& path)
{
    frame.resize(1280, 720);
    if (CChildFrame* child = frame.ActiveChild()) {
        child->showMaximized();
        child->View().SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        child->View().setFocus();
    }
    QTimer::singleShot(500, &frame, [&frame, path] {
        const bool saved = frame.grab().save(path, "PNG");
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

constexpr const char* kHelp =
    "Usage: foliotag-gui [FILE...]\n"
    "   or: foliotag-gui --print FILE...\n"
    "   or: foliotag-gui --print-to FILE PRINTER\n"
    "\n"
    "FolioTagger, the desktop program of Foliotag: page plans (.dai) of EPS pages, and page numbers\n"
    "stamped into their copies. Without a FILE it asks for the page count of a new plan; each FILE\n"
    "(.dai) opens as a plan in a window of its own, and plans dropped on the window open too.\n"
    "\n"
    "Options:\n"
    "  -p, --print FILE...      print the page list of each plan and end, without a window\n"
    "  --print-to FILE PRINTER  print the page list of the plan on PRINTER and end\n"
    "  -h, --help               print this help and end\n"
    "  --version                print the version and end\n"
    "\n"
    "Qt's own options such as -platform NAME and -style NAME are taken as well.\n";

// Help and the version are answered before Qt starts, so they need no display.
bool AnswerInformationRequest(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("foliotag-gui " FOLIOTAG_VERSION);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (AnswerInformationRequest(argc, argv))
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    QApplication application(argc, argv);
    // The program speaks Japanese, so Qt's own dialogs (file, font, print) should too.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("foliotag"));
    CFoliotagApp app;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments))
        return 0;
    const QString screenshot = qEnvironmentVariable("FOLIOTAG_SCREENSHOT");
    if (!screenshot.isEmpty())
        SaveWindowPictureAndQuit(app.MainFrame(), screenshot);
    return QApplication::exec();
}
