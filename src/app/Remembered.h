// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <vector>

class QFileDialog;
class QMainWindow;

// What the program keeps from one start to the next under the per-user settings key: the main
// window's place and bars, whether plan windows are maximised, the list's column widths, the
// folders and the size of the file dialogs.
namespace Remembered {

// The settings live where the command line keeps its files, ~/.config/foliotag/ (foliotag-gui.conf).
inline constexpr const char* kOrganization = "foliotag";
inline constexpr const char* kApplication = "foliotag-gui";
// Where the program kept them before (~/.config/Local AppWizard-Generated Applications/Foliotag.conf).
inline constexpr const char* kOldOrganization = "Local AppWizard-Generated Applications";
inline constexpr const char* kOldApplication = "Foliotag";

// Makes kOrganization and kApplication the program's settings; while there are none yet, takes
// every value kept at the old place into them, once. The old file stays as it was.
void UseSettingsPlace();

void SaveMainWindow(const QMainWindow& window);
// False when nothing was kept: the window keeps its own place.
bool RestoreMainWindow(QMainWindow& window);

// A run's messages one box a page as they come, rather than in the list at its end.
bool BoxPerPageMessage();
void SetBoxPerPageMessage(bool each);

bool PlanWindowMaximised();
void SetPlanWindowMaximised(bool maximised);

// The width the person left the list's column of that header at; 0 when none was kept.
int ColumnWidth(const QString& header);
void SetColumnWidth(const QString& header, int width);

// The folder last used in a file dialog for files of kind ("dai", "eps", "non"); empty when none.
QString Folder(const QString& kind);
void SetFolder(const QString& kind, const QString& folder);

QSize FileDialogSize();
void SetFileDialogSize(const QSize& size);

} // namespace Remembered

// A file dialog set up as all of the program's are: at the folder last used for kind, at the size
// last used (a roomy one the first time), with the program's own type names for plans and
// settings files. Remember afterwards keeps the size, and the folder when the dialog was accepted.
void PrepareFileDialog(QFileDialog& dialog, const QString& kind);
void RememberFileDialog(const QFileDialog& dialog, const QString& kind);
