// SPDX-License-Identifier: MIT
#include "app/Screenshot.h"

#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "numbering/RunDialogs.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"
#include "ui/ModalRunner.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

// Saves a PNG of the main window or of a dialog, then ends the event loop with 0 or 1.
// TakeScreenshotAndQuit sizes the frame, selects a row and chooses a command; without a command or
// a plan window the frame itself is pictured. Otherwise PictureOfDialog sets a modal hook, a timer
// starts the command, and the hook receives the dialog that opens. Everything runs on timers, so
// the event loop has to be running.
void SaveAndQuit(QWidget& window, const QString& path)
{
    // Time for the window to lay itself out and paint.
    QTimer::singleShot(500, &window, [&window, path] {
        const bool saved = window.grab().save(path, "PNG");
        SetModalHook(nullptr);
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

// The dialog of the command, or for "messages" the list at the end of a run (a box a page, when
// the person chose those, is put into the list with its second button).
void PictureOfDialog(const QString& path, const QString& what)
{
    // The hook stays set from one dialog to the next. For "messages" it fills in and accepts the
    // run dialog, known by its template id 134, then answers the message boxes; the next dialog
    // that is neither is pictured.
    SetModalHook([path, what](QDialog& dialog) {
        if (what == QLatin1String("messages")) {
            if (dialog.property("templateId").toInt() == 134) {
                if (auto* folder = dialog.findChild<QLineEdit*>(QStringLiteral("control%1").arg(CRunDlg::kFolderId)))
                    folder->setText(qEnvironmentVariable("FOLIOTAG_SCREENSHOT_RUN_FOLDER"));
                if (auto* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("control%1").arg(IDOK)))
                    ok->click();
                return;
            }
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                if (auto* together = box->findChild<QAbstractButton*>(QStringLiteral("showRestTogether")))
                    together->click();
                else
                    box->accept();
                return;
            }
        }
        SaveAndQuit(dialog, path);
    });
}

} // namespace

void TakeScreenshotAndQuit(CMainFrame& frame, const QString& path, const QString& what)
{
    frame.resize(1280, 720);
    CChildFrame* child = frame.ActiveChild();
    if (child) {
        child->showMaximized();
        // Page 3, the first with a file; the spread shows pages 4 and 5, both with theirs.
        const int row = what == QLatin1String("spread") ? 3 : 2;
        // Rows count from 0, so row 2 is page 3.
        child->View().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        child->View().setFocus();
    }
    int command = 0;
    if (what == QLatin1String("run") || what == QLatin1String("messages"))
        command = ID_RUN;
    else if (what == QLatin1String("placement"))
        command = ID_POSITION;
    else if (what == QLatin1String("spread"))
        command = ID_SPREAD_PREVIEW;
    if (command == 0 || !child) {
        SaveAndQuit(frame, path);
        return;
    }
    // Must come before the command starts, or its dialog would open without the hook.
    PictureOfDialog(path, what);
    QPointer<CMainFrame> guard(&frame);
    QTimer::singleShot(300, &frame, [guard, command] {
        if (guard)
            guard->Execute(command);
    });
}
