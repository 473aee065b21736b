// SPDX-License-Identifier: MIT
#include "app/Remembered.h"

#include "app/Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>

namespace {

// These strings are the names the values are stored under. If one is renamed, what an earlier
// start kept is no longer found and the getters fall back to their defaults. UseSettingsPlace
// copies keys unchanged, so the old place and the new share them.
const QString kWindow = QStringLiteral("Settings/Window");
const QString kState = QStringLiteral("Settings/State");
const QString kStatusBar = QStringLiteral("Settings/StatusBar");
const QString kMaximised = QStringLiteral("Settings/PlanWindowMaximised");
// One key a column, by its header: a column added or moved keeps the others' widths.
const QString kColumns = QStringLiteral("Columns/");
const QString kBoxPerPage = QStringLiteral("Settings/MessageBoxPerPage");
const QString kFileDialogSize = QStringLiteral("Settings/FileDialogSize");

// Both Folder and SetFolder build their key here, so they agree: kind "dai" is kept under
// "Folders/dai".
QString FolderKey(const QString& kind)
{
    return QStringLiteral("Folders/") + kind;
}

// Type names the shared MIME database does not have; others come from it as usual. The texts are
// the ones these files have always been listed under.
class TypeNames : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        // A folder whose name ends in .dai is not a file and keeps the usual folder type. The
        // suffix is what follows the last dot, in lower case, so "a.b.DAI" counts as "dai".
        if (info.isFile()) {
            const QString suffix = info.suffix().toLower();
            if (suffix == QLatin1String("dai"))
                return QStringLiteral("Fotag ﾌｧｲﾙ");
            if (suffix == QLatin1String("non"))
                return QStringLiteral("Vozoru ﾌｧｲﾙ");
        }
        return QFileIconProvider::type(info);
    }
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isFile() && info.suffix().compare(QLatin1String("dai"), Qt::CaseInsensitive) == 0)
            return ProgramIcon();
        return QFileIconProvider::icon(info);
    }
    using QFileIconProvider::icon;
};

} // namespace

namespace Remembered {

// Must run before anything else here reads or writes: the other functions construct QSettings
// without arguments, which takes the organization and application names in force at that moment.
void UseSettingsPlace()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplication));
    QSettings settings;
    // An existing file means the values were already taken over or newly kept. Copying again would
    // overwrite later choices with the old ones.
    if (QFileInfo::exists(settings.fileName()))
        return;
    const QSettings old(QString::fromLatin1(kOldOrganization), QString::fromLatin1(kOldApplication));
    if (!QFileInfo::exists(old.fileName()))
        return;
    for (const QString& key : old.allKeys())
        settings.setValue(key, old.value(key));
    settings.sync();
}

void SaveMainWindow(const QMainWindow& window)
{
    QSettings settings;
    settings.setValue(kWindow, window.saveGeometry());
    settings.setValue(kState, window.saveState());
    // isVisibleTo tells whether the bar would show if the window did; isVisible would be false for
    // a bar the person left on whenever the window itself is hidden.
    settings.setValue(kStatusBar, window.statusBar()->isVisibleTo(&window));
}

bool RestoreMainWindow(QMainWindow& window)
{
    QSettings settings;
    const QByteArray geometry = settings.value(kWindow).toByteArray();
    // Nothing else is touched when the geometry is missing or refused, so false means the window
    // is as the caller made it.
    if (geometry.isEmpty() || !window.restoreGeometry(geometry))
        return false;
    window.restoreState(settings.value(kState).toByteArray());
    // The state from saveState covers tool bars and docks but not the status bar, hence its own
    // key. Without a kept value the bar is shown.
    window.statusBar()->setVisible(settings.value(kStatusBar, true).toBool());
    return true;
}

bool BoxPerPageMessage()
{
    return QSettings().value(kBoxPerPage, false).toBool();
}

void SetBoxPerPageMessage(bool each)
{
    QSettings().setValue(kBoxPerPage, each);
}

bool PlanWindowMaximised()
{
    // The first plan fills the frame: the list's columns have the room they need.
    return QSettings().value(kMaximised, true).toBool();
}

void SetPlanWindowMaximised(bool maximised)
{
    QSettings().setValue(kMaximised, maximised);
}

int ColumnWidth(const QString& header)
{
    bool ok = false;
    const int width = QSettings().value(kColumns + header).toInt(&ok);
    // A missing or unreadable value leaves ok false. A stored 120 comes back as 120, while 0 or -5
    // reads as no width kept.
    return ok && width > 0 ? width : 0;
}

void SetColumnWidth(const QString& header, int width)
{
    QSettings().setValue(kColumns + header, width);
}

QString Folder(const QString& kind)
{
    const QString folder = QSettings().value(FolderKey(kind)).toString();
    // A folder that has gone since is reported as none, but its key is left alone, so it is
    // offered again once the folder is back.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void SetFolder(const QString& kind, const QString& folder)
{
    QSettings().setValue(FolderKey(kind), folder);
}

QSize FileDialogSize()
{
    // With nothing kept this is an invalid QSize, which PrepareFileDialog tests for.
    return QSettings().value(kFileDialogSize).toSize();
}

void SetFileDialogSize(const QSize& size)
{
    QSettings().setValue(kFileDialogSize, size);
}

} // namespace Remembered

void PrepareFileDialog(QFileDialog& dialog, const QString& kind)
{
    // Reachable to the end of the program: the dialogs' file models may ask it from their threads.
    static QFileIconProvider* const typeNames = new TypeNames;
    dialog.setIconProvider(typeNames);
    const QString folder = Remembered::Folder(kind);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    QSize size = Remembered::FileDialogSize();
    if (!size.isValid())
        size = QSize(860, 560);
    // At most nine tenths of the usable screen: with 800x600 available the limit is 720x540, so
    // 860x560 becomes 720x540.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    // Applied last, so the dialog's own minimum wins over the screen limit.
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
}

// Call it once the dialog has closed, as it reads the result. The size is kept even after a
// cancel; the folder only after an accept.
void RememberFileDialog(const QFileDialog& dialog, const QString& kind)
{
    Remembered::SetFileDialogSize(dialog.size());
    const QStringList chosen = dialog.selectedFiles();
    if (dialog.result() != QDialog::Accepted || chosen.isEmpty())
        return;
    const QFileInfo first(chosen.front());
    // Only the first choice counts. A chosen folder is kept itself, a file gives the folder it
    // lies in: "/plans/a.dai" gives "/plans". A file still to be saved is no folder either, so it
    // works the same.
    Remembered::SetFolder(kind, first.isDir() ? first.absoluteFilePath() : first.absolutePath());
}
