// SPDX-License-Identifier: MIT
#include "app/QtHost.h"

#include "app/MessageListDialog.h"
#include "app/Remembered.h"
#include "app/TemplateDialog.h"
#include "framework/CException.h"
#include "framework/MulDiv.h"
#include "ui/ModalRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <exception>
#include <memory>

namespace {

// Puts up the boxes, dialogs and file choosers that callers ask for in terms of std::string,
// CDialog and LogFont, and translates the answers back. Modal windows run through ExecModal on top
// of whatever Owner returns. Modeless ones are kept in m_modeless, keyed by their CDialog, from
// CreateModeless or RunBeside until DestroyModeless. RunBeside moves work to a second thread while
// its dialog stays alive, and that work reaches the user interface through OnScreen. Exceptions
// are carried across the threads in both directions.
int ScreenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
}

// File names leave as bytes in the encoding the file system uses, which may differ from the UTF-8
// of toStdString.
std::string PathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

QtHost::QtHost() = default;

// The map owns its windows, but the CDialog keys belong to the callers and are not deleted.
QtHost::~QtHost()
{
    for (auto& [dialog, window] : m_modeless)
        delete window;
}

QString QtHost::AppName()
{
    return QStringLiteral("Foliotag");
}

// Prefers the modal window on top, so a box raised from inside a dialog belongs to that dialog and
// not to the main window blocked behind it.
QWidget* QtHost::Owner() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return m_mainWindow.data();
}

void QtHost::MessageBox(const std::string& text)
{
    // Every message reports a failure or a page that needs a look.
    QMessageBox box(QMessageBox::Warning, AppName(), QString::fromStdString(text), QMessageBox::Ok, Owner());
    // Without this Qt guesses the format, and a text that looks like HTML would be shown as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("messageBox"));
    ExecModal(box);
}

bool QtHost::AskYesNo(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, AppName(), QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                    Owner());
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("askYesNo"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    // Enter must not replace another program's work by accident.
    box.setDefaultButton(QMessageBox::No);
    ExecModal(box);
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

// The caller's flag is written on every call, so an earlier true does not survive a no.
bool QtHost::AskYesNoOrStopAsking(const std::string& text, bool& dontAskAgain)
{
    QMessageBox box(QMessageBox::Question, AppName(), QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                    Owner());
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("askYesNo"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    box.setDefaultButton(QMessageBox::No);
    auto* stop = new QCheckBox(QStringLiteral("このプランでは次から確認しない(&D)"), &box);
    stop->setObjectName(QStringLiteral("dontAskAgain"));
    box.setCheckBox(stop);
    ExecModal(box);
    const bool yes = box.clickedButton() == box.button(QMessageBox::Yes);
    // Only a yes is remembered: a no asks again next time.
    dontAskAgain = yes && stop->isChecked();
    return yes;
}

void QtHost::Inform(const std::string& text)
{
    InformOutcome(text, true);
}

void QtHost::InformOutcome(const std::string& text, bool allWell)
{
    QMessageBox box(allWell ? QMessageBox::Information : QMessageBox::Warning, AppName(), QString::fromStdString(text),
                    QMessageBox::Ok, Owner());
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("informBox"));
    ExecModal(box);
}

QString QtHost::ShowRestTogetherText()
{
    return QStringLiteral("以降はまとめて表示");
}

// The extra button has no standard button value, so the answer is found by comparing pointers.
// Everything except that button counts as OK.
MessageAnswer QtHost::RunMessageBox(const PageMessage& message)
{
    QMessageBox box(QMessageBox::Warning, AppName(), QString::fromStdString(PageMessageBoxText(message)),
                    QMessageBox::Ok, Owner());
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("messageBox"));
    QPushButton* together = box.addButton(ShowRestTogetherText(), QMessageBox::AcceptRole);
    together->setObjectName(QStringLiteral("showRestTogether"));
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and the close box answer OK, as they do on every other message.
    box.setEscapeButton(QMessageBox::Ok);
    ExecModal(box);
    return box.clickedButton() == together ? MessageAnswer::ShowRestTogether : MessageAnswer::Ok;
}

bool QtHost::BoxPerPageMessage()
{
    return Remembered::BoxPerPageMessage();
}

void QtHost::SetBoxPerPageMessage(bool each)
{
    Remembered::SetBoxPerPageMessage(each);
}

void QtHost::ShowMessageList(const std::vector<PageMessage>& messages)
{
    MessageListDialog dialog(messages, Owner());
    ExecModal(dialog);
}

// Fills the controls before the focus is set and the window runs. Closing the window by any way
// other than accepting it gives IDCANCEL.
int QtHost::DoModal(CDialog& dialog)
{
    TemplateDialog window(dialog, *this, Owner());
    dialog.OnInitDialog(window);
    window.FocusControl(dialog.InitialFocus());
    return ExecModal(window) == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Replaces a window already open for the same dialog, so the map holds at most one for each. The
// window is entered in the map before OnInitDialog runs, so that Modeless can find it from then
// on.
void QtHost::CreateModeless(CDialog& dialog)
{
    DestroyModeless(dialog);
    auto* window = new TemplateDialog(dialog, *this, m_mainWindow.data(), true);
    window->setModal(false);
    m_modeless[&dialog] = window;
    dialog.OnInitDialog(*window);
    window->show();
    window->raise();
    // The caller may go on to block the event loop, so the window is brought to the screen now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    window->repaint();
}

// Does nothing when the dialog has no window, so it may be called after DestroyModeless.
// UpdateData with false carries the dialog's values into the controls.
void QtHost::UpdateModeless(CDialog& dialog)
{
    TemplateDialog* window = Modeless(dialog);
    if (!window)
        return;
    dialog.UpdateData(*window, false);
    // The run blocks the event loop: paint the new texts now, before the copy starts. User input
    // waits until the run is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    window->repaint();
}

void QtHost::DestroyModeless(CDialog& dialog)
{
    const auto it = m_modeless.find(&dialog);
    if (it == m_modeless.end())
        return;
    delete it->second;
    m_modeless.erase(it);
}

namespace {

// Escape asks the work to stop wherever it is pressed while the work's dialog is the window that
// takes input: before the dialog has the focus (the key then goes to the window behind it), and
// after a message box over it has closed. A box shown over the dialog takes its own Escape.
class EscapeStops : public QObject {
public:
    explicit EscapeStops(TemplateDialog& window) : m_window(window) { qApp->installEventFilter(this); }
    ~EscapeStops() override { qApp->removeEventFilter(this); }
    EscapeStops(const EscapeStops&) = delete;
    EscapeStops& operator=(const EscapeStops&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape ||
            QApplication::activeModalWidget() != &m_window)
            return QObject::eventFilter(watched, event);
        m_window.reject();
        return true;
    }

private:
    TemplateDialog& m_window;
};

} // namespace

void QtHost::RunBeside(CDialog& dialog, std::stop_source& stop, const std::function<void()>& work)
{
    DestroyModeless(dialog);
    auto* window = new TemplateDialog(dialog, *this, m_mainWindow.data(), true);
    // The work reads the plan: no window takes input until it is done, the dialog's Cancel aside.
    window->setWindowModality(Qt::ApplicationModal);
    window->SetStopRequest([&stop] { stop.request_stop(); });
    m_modeless[&dialog] = window;
    dialog.OnInitDialog(*window);
    window->show();
    window->raise();
    window->activateWindow();
    const EscapeStops escape(*window);
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    // A thread the system could not start is neither running nor finished, and would never say
    // it is done.
    const bool started = thread->isRunning() || thread->isFinished();
    if (started) {
        loop.exec();
        thread->wait();
    }
    DestroyModeless(dialog);
    if (!started)
        throw CException("cannot start a thread for the work; close other programs and try again", {}, std::nullopt,
                         ErrorKind::Resource)
            .WithText("作業用のスレッドを開始できないため、この操作を行えませんでした。\n"
                      "ほかのプログラムを終了してから、もう一度実行してください。");
    if (failure)
        std::rethrow_exception(failure);
}

// Runs the call in the thread of the user interface and waits for it, so the caller's references
// stay valid.
void QtHost::OnScreen(const std::function<void()>& call)
{
    // A blocking queued call to one's own thread would wait for itself forever, so it is called
    // directly here.
    if (QThread::currentThread() == qApp->thread()) {
        call();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            // Exceptions must not pass through Qt's event delivery; this one is handed back to the
            // waiting thread.
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

TemplateDialog* QtHost::Modeless(const CDialog& dialog) const
{
    const auto it = m_modeless.find(&dialog);
    return it == m_modeless.end() ? nullptr : it->second;
}

// Turns a filter of name and pattern pairs into Qt's form: "Text|*.txt;*.log||" becomes "Text
// (*.txt *.log)". An empty name ends the list, and a name without a pattern after it is dropped.
QStringList QtHost::NameFilters(const std::string& filter)
{
    QStringList filters;
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters;
}

bool QtHost::FileDialog(const FileDialogOptions& options, std::vector<std::string>& paths)
{
    QFileDialog dialog(Owner());
    dialog.setObjectName(QStringLiteral("fileDialog"));
    dialog.setWindowTitle(options.open ? QStringLiteral("開く") : QStringLiteral("名前を付けて保存"));
    dialog.setNameFilters(NameFilters(options.filter));
    if (options.open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A single name need not exist; several are picked from what is there.
        dialog.setFileMode(options.allowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Settings are written key by key into the file, keeping whatever else it holds.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    // Files of one kind share their folder from one use to the next.
    QString kind =
        QString::fromStdString(options.filter).section(QLatin1Char('|'), 1, 1).section(QLatin1Char(';'), 0, 0);
    // For "Plan|*.dai;*.bak||" the kind is "dai": the first pattern of the first pair without its
    // "*.".
    kind.remove(QStringLiteral("*."));
    PrepareFileDialog(dialog, kind);
    const int result = ExecModal(dialog);
    RememberFileDialog(dialog, kind);
    if (result != QDialog::Accepted)
        return false;
    // Emptied only once the dialog is accepted, so a cancel leaves the caller's list as it was.
    paths.clear();
    for (const QString& file : dialog.selectedFiles())
        paths.push_back(PathBytes(QDir::cleanPath(file)));
    return !paths.empty();
}

QFont QtHost::FontFromLogFont(const LogFont& font)
{
    QFont result = ResolveDialogFont(font.lfFaceName.empty() ? std::string("sans-serif") : font.lfFaceName, 9);
    const int dpi = ScreenDpi();
    // The height is in pixels and its sign is ignored: -13 at 96 dpi gives 13 * 72 / 96 = 9.75
    // points. A height of 0 means no size was given and takes 10 points.
    if (font.lfHeight != 0)
        result.setPointSizeF(static_cast<double>(std::abs(font.lfHeight)) * 72.0 / dpi);
    else
        result.setPointSize(10);
    // A weight of 0 leaves the resolved font's own weight; others are held to Qt's named range.
    if (font.lfWeight > 0)
        result.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(font.lfWeight), 100, 900)));
    result.setItalic(font.lfItalic != 0);
    // The face's own style of that weight and slant, so the font dialog does not pick another of
    // the same name (DejaVu Sans lists Oblique and Condensed beside Book).
    QString style;
    int distance = 0;
    for (const QString& candidate : QFontDatabase::styles(result.family())) {
        if (QFontDatabase::italic(result.family(), candidate) != result.italic())
            continue;
        // The nearest weight wins, and on a tie the shorter name. For 600, a style of 400 is 200
        // away and one of 700 is 100 away, so 700 is taken.
        const int away = std::abs(QFontDatabase::weight(result.family(), candidate) - result.weight());
        if (style.isEmpty() || away < distance || (away == distance && candidate.size() < style.size())) {
            style = candidate;
            distance = away;
        }
    }
    if (!style.isEmpty())
        result.setStyleName(style);
    result.setUnderline(font.lfUnderline != 0);
    result.setStrikeOut(font.lfStrikeOut != 0);
    return result;
}

// Updates the caller's record in place. The face is settled last, by resolving the record again:
// if the stored name still leads to the chosen family, it is kept, so a font missing on this
// machine is not lost from the settings.
void QtHost::LogFontFromFont(const QFont& chosen, LogFont& font)
{
    const int tenths = static_cast<int>(chosen.pointSizeF() * 10.0 + 0.5);
    // Negative, as LOGFONT uses for character height rather than cell height. 9.75 points become
    // 98 tenths, and 98 * 96 / 720 rounds to 13, stored as -13.
    font.lfHeight = -MulDiv(tenths, ScreenDpi(), 720);
    font.lfWidth = 0;
    font.lfWeight = chosen.weight();
    font.lfItalic = chosen.italic() ? 1 : 0;
    font.lfUnderline = chosen.underline() ? 1 : 0;
    font.lfStrikeOut = chosen.strikeOut() ? 1 : 0;
    const bool japanese = QFontDatabase::writingSystems(chosen.family()).contains(QFontDatabase::Japanese);
    font.lfCharSet = japanese ? LogFont::kShiftJisCharSet : 0;
    const bool fixed = QFontInfo(chosen).fixedPitch();
    // The upper four bits hold the family and stay; the lower ones become 1 for fixed or 2 for
    // variable pitch, so 0x31 turns into 0x32 for a proportional font.
    font.lfPitchAndFamily = static_cast<std::uint8_t>((font.lfPitchAndFamily & 0xF0) | (fixed ? 1 : 2));
    // A face that stood in for the stored one keeps the stored name.
    if (FontFromLogFont(font).family() != chosen.family() || font.lfFaceName.empty())
        font.SetFaceName(chosen.family().toStdString());
}

// On cancel neither the font nor the size is touched.
bool QtHost::FontDialog(LogFont& font, int& pointSizeTenths)
{
    QFontDialog dialog(FontFromLogFont(font), Owner());
    dialog.setObjectName(QStringLiteral("fontDialog"));
    dialog.setWindowTitle(QStringLiteral("フォント"));
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    const QFont chosen = dialog.selectedFont();
    pointSizeTenths = static_cast<int>(chosen.pointSizeF() * 10.0 + 0.5);
    LogFontFromFont(chosen, font);
    return true;
}

// The path is both the starting folder and the result, and is changed only when an existing folder
// was chosen.
bool QtHost::BrowseForFolder(const std::string& title, std::string& path)
{
    // Modal to the dialog that asked, so it cannot be confirmed while the chooser is open.
    QFileDialog dialog(Owner());
    dialog.setObjectName(QStringLiteral("folderDialog"));
    dialog.setWindowTitle(QString::fromStdString(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    PrepareFileDialog(dialog, QStringLiteral("output"));
    // The folder in the run dialog's field wins over the one remembered from the last run.
    const QString start = QFile::decodeName(QByteArray::fromStdString(path));
    // Must follow PrepareFileDialog to take precedence over what that set. A path that is not a
    // folder is passed over, and the home folder serves when none is remembered either.
    if (!start.isEmpty() && QFileInfo(start).isDir())
        dialog.setDirectory(start);
    else if (Remembered::Folder(QStringLiteral("output")).isEmpty())
        dialog.setDirectory(QDir::homePath());
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || !QFileInfo(chosen.front()).isDir())
        return false;
    path = PathBytes(QDir::cleanPath(chosen.front()));
    return true;
}
