// SPDX-License-Identifier: MIT
#include "app/CFoliotagApp.h"
#include "app/Pictures.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setDesktopFileName(QStringLiteral("foliotag"));
    CFoliotagApp app;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments))
        return 0;
    return QApplication::exec();
}
