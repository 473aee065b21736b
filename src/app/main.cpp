// SPDX-License-Identifier: MIT
#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/Pictures.h"
#include "ui/CFoliotagView.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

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

} // namespace

int main(int argc, char* argv[])
{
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
