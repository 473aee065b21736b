// SPDX-License-Identifier: MIT
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/Pictures.h"
#include "app/Screenshot.h"

#include "framework/HeapLimit.h"
#include "framework/StartupMemory.h"
#include "framework/Version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Starts the desktop program and decides its exit status. Help and version requests are answered
// from argv alone; otherwise RunProgram sets up Qt, lets CFoliotagApp take the arguments and runs
// the event loop. A failed allocation that nothing further in catches comes back to main and ends
// the program with status 2.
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
    // Looks at every argument, so --help after a file name works too. The first match from the
    // left decides when both options are given.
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

// The program from Qt's start to the end of its event loop.
int RunProgram(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The program speaks Japanese, so Qt's own dialogs (file, font, print) should too.
    QTranslator qtTexts;
    // installTranslator does not take ownership, so qtTexts is a local that lives until the event
    // loop has ended. When the translation cannot be loaded, Qt's dialogs keep their built-in
    // texts and the program goes on.
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("org.foliotag.foliotagger"));
    CFoliotagApp app;
    // Taken from Qt instead of argv because QApplication has removed its own options, such as
    // -platform, by now. The first entry is the program's name.
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    // False means there is no event loop to run, and the program ends with 0.
    if (!app.InitInstance(arguments))
        return 0;
    const QString screenshot = qEnvironmentVariable("FOLIOTAG_SCREENSHOT");
    if (!screenshot.isEmpty())
        TakeScreenshotAndQuit(app.MainFrame(), screenshot, qEnvironmentVariable("FOLIOTAG_SCREENSHOT_OF"));
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    FitHeapsToAddressSpace();
    try {
        // From here a failed allocation throws; one that no command's guard takes ends here.
        EndStartupMemoryGuard();
        // Output to a file or pipe may fail only when the buffer is flushed, so that is checked
        // here and a failed write gives 1.
        if (AnswerInformationRequest(argc, argv))
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        return RunProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        WriteOutOfMemoryLine();
        return 2;
    }
}
