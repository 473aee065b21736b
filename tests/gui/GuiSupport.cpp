// SPDX-License-Identifier: MIT
#include "GuiSupport.h"

#include "app/MessageListDialog.h"
#include "framework/Dialog.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/ModalRunner.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdio>

// Drives an application's modal dialogs from a test and gives the test helpers for starting the
// application and reading what it shows. A ModalScript holds a queue of steps, and the modal hook
// hands it each dialog, which the front step then answers. Functions such as Answer and
// ChooseFiles build those steps, so they must be queued before the action that opens the dialog.
// RunningApp joins such a script to an application object and forwards to its windows. The hook
// captures this object, so the script must stay at one address while it is installed.
ModalScript::ModalScript()
{
    SetModalHook([this](QDialog& dialog) { Next(dialog); });
}

ModalScript::~ModalScript()
{
    // Without this the hook would keep a pointer to a destroyed script, and the next modal dialog
    // would call through it.
    SetModalHook(nullptr);
}

ModalScript& ModalScript::Then(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

void ModalScript::Next(QDialog& dialog)
{
    // Recorded before any step runs, so the list also holds dialogs that nobody expected.
    m_seen << dialog.windowTitle();
    // With no step left the dialog is noted and rejected, so the test goes on instead of blocking.
    // For a message box the note reads "title: text".
    if (m_steps.empty()) {
        QString what = dialog.windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            what += QStringLiteral(": ") + box->text();
        m_unexpected << what;
        dialog.reject();
        return;
    }
    // The step leaves the queue before it runs, because it may itself open another dialog. That
    // nested call to Next then finds the following step at the front, not this one again.
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    step(dialog);
    // A step that failed leaves its dialog open: close it, so the test ends instead of waiting.
    if (QTest::currentTestFailed() && dialog.isVisible())
        dialog.reject();
}

namespace {
QWidget* Control(QDialog& dialog, int id)
{
    // Controls are found by object name, so id 5 looks for "control5" at any depth, and the result
    // is null if there is none.
    return dialog.findChild<QWidget*>(QStringLiteral("control%1").arg(id));
}
} // namespace

// A missing control fails every cast, since qobject_cast passes null through, and ends in the "<no
// control 5>" text. A comparison in a test then shows the cause without a crash.
QString ControlText(QDialog& dialog, int id)
{
    QWidget* widget = Control(dialog, id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* lines = qobject_cast<QPlainTextEdit*>(widget))
        return lines->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text();
    return QStringLiteral("<no control %1>").arg(id);
}

void SetControlText(QDialog& dialog, int id, const QString& text)
{
    QWidget* widget = Control(dialog, id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->selectAll();
        edit->setFocus();
        // The old text goes by a key press, so an empty new text still leaves the field cleared
        // through the normal editing path.
        QTest::keyClick(edit, Qt::Key_Delete);
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x7F;
        // Typed where the key simulation can, inserted as an input method would otherwise.
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text);
    } else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
        // Typed as a person types, lines ended by Enter.
        lines->setFocus();
        lines->selectAll();
        QTest::keyClick(lines, Qt::Key_Delete);
        const QStringList parts = text.split(QLatin1Char('\n'));
        // Return is pressed before each part except the first: "a\nb" gives a, Return, b, and a
        // trailing newline gives a last empty line.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                QTest::keyClick(lines, Qt::Key_Return);
            lines->insertPlainText(parts[i]);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setEditText(text);
    } else {
        // QFAIL marks the test as failed but returns from this function only. The calling step
        // carries on, and Next closes the dialog afterwards if it is still visible.
        QFAIL(qPrintable(QStringLiteral("control %1 takes no text").arg(id)));
    }
}

void ClickButton(QDialog& dialog, int id)
{
    auto* button = qobject_cast<QPushButton*>(Control(dialog, id));
    if (!button) {
        QFAIL(qPrintable(QStringLiteral("no button %1").arg(id)));
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

int TemplateId(const QDialog& dialog)
{
    // A dialog without this property yields 0, because an invalid QVariant converts to 0.
    return dialog.property("templateId").toInt();
}

QString MessageText(QDialog& dialog)
{
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    return box ? box->text() : QString();
}

ModalScript::Step Answer(int templateId, std::vector<std::pair<int, QString>> texts, int button)
{
    // Everything is captured by copy, since the step runs long after Answer has returned. The
    // dialog is rejected before QFAIL because QFAIL leaves the lambda at once.
    return [=](QDialog& dialog) {
        if (TemplateId(dialog) != templateId) {
            dialog.reject();
            QFAIL(qPrintable(QStringLiteral("expected dialog %1, got %2 \"%3\"")
                                 .arg(templateId)
                                 .arg(TemplateId(dialog))
                                 .arg(dialog.windowTitle())));
        }
        for (const auto& [id, text] : texts)
            SetControlText(dialog, id, text);
        ClickButton(dialog, button);
    };
}

// The text pointer may be null; otherwise its target must live until the step has run. It is
// filled before the check, so it holds the text even when the dialog is the wrong one.
ModalScript::Step AnswerYes(QString* text)
{
    return [text](QDialog& dialog) {
        if (text)
            *text = MessageText(dialog);
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box || !box->button(QMessageBox::Yes)) {
            dialog.reject();
            QFAIL(qPrintable(QStringLiteral("expected a question, got \"%1\"").arg(dialog.windowTitle())));
        }
        // Clicking makes Yes the result of the box, where a plain accept() would end it with
        // QDialog::Accepted.
        box->button(QMessageBox::Yes)->click();
    };
}

ModalScript::Step CloseSummary(QString* text)
{
    return [text](QDialog& dialog) {
        if (text)
            *text = MessageText(dialog);
        // The summary is told from other message boxes by its object name, not by its title or
        // wording.
        if (dialog.objectName() != QStringLiteral("informBox")) {
            dialog.reject();
            QFAIL(qPrintable(QStringLiteral("expected the run's summary, got \"%1\"").arg(MessageText(dialog))));
        }
        dialog.accept();
    };
}

ModalScript::Step CloseMessageList(QStringList* rows)
{
    return [rows](QDialog& dialog) {
        auto* list = qobject_cast<MessageListDialog*>(&dialog);
        if (!list) {
            dialog.reject();
            QFAIL(qPrintable(QStringLiteral("expected the list of messages, got \"%1\"").arg(MessageText(dialog))));
        }
        const QTableWidget& cells = list->Table();
        // A null rows skips the reading but still closes the list. Rows are appended, never
        // cleared, and cells "a" and "b" become "a|b".
        for (int row = 0; rows && row < cells.rowCount(); ++row) {
            QStringList line;
            for (int column = 0; column < cells.columnCount(); ++column)
                line << cells.item(row, column)->text();
            *rows << line.join(QLatin1Char('|'));
        }
        dialog.accept();
    };
}

ModalScript::Step CloseMessage(QString* text)
{
    return [text](QDialog& dialog) {
        if (text)
            *text = MessageText(dialog);
        if (!qobject_cast<QMessageBox*>(&dialog)) {
            dialog.reject();
            QFAIL(qPrintable(QStringLiteral("expected a message box, got \"%1\"").arg(dialog.windowTitle())));
        }
        dialog.accept();
    };
}

// Needs at least one path, and several paths must share a folder, because only the first one's
// directory is used.
ModalScript::Step ChooseFiles(QStringList paths)
{
    return [paths](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files) {
            dialog.reject();
            QFAIL("expected a file dialog");
        }
        if (paths.size() == 1) {
            files->selectFile(paths.front());
        } else {
            files->setDirectory(QFileInfo(paths.front()).absolutePath());
            QStringList quoted;
            // Several names go into the one edit field, each in quotes, as in "p01.eps" "p02.eps",
            // so that the dialog can tell them apart.
            for (const QString& path : paths)
                quoted << QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName());
            auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (edit)
                edit->setText(quoted.join(QLatin1Char(' ')));
        }
        dialog.accept();
    };
}

ModalScript::Step ChooseFolder(QString path)
{
    return [path](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files) {
            dialog.reject();
            QFAIL("expected a folder dialog");
        }
        files->setDirectory(path);
        dialog.accept();
    };
}

ModalScript::Step Reject()
{
    return [](QDialog& dialog) { dialog.reject(); };
}

QStringList WritePages(const std::string& folder, int count, const std::string& stem)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        char name[64];
        // Numbering starts at 1 with at least two digits: stem "p" and count 2 give p01.eps and
        // p02.eps. With two digits the buffer has room for a stem of 57 characters; snprintf cuts
        // a longer name.
        std::snprintf(name, sizeof name, "%s%02d.eps", stem.c_str(), i + 1);
        const std::string path = folder + "/" + name;
        EpsRecipe recipe;
        recipe.width = 200;
        recipe.height = 150;
        WriteFile(path, BuildEps(recipe).bytes);
        paths << QString::fromStdString(path);
    }
    return paths;
}

void WriteRgbPage(const std::string& path)
{
    // Only the mode is set here, and the size stays at the recipe's default; WritePages does the
    // reverse.
    EpsRecipe recipe;
    recipe.mode = 3;
    WriteFile(path, BuildEps(recipe).bytes);
}

QStringList RowTexts(const CFoliotagView& view, int row)
{
    QStringList texts;
    for (int column = 0; column < view.GetColumnCount(); ++column)
        texts << view.GetItemText(row, column);
    return texts;
}

#include "app/CChildFrame.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/OpenPlan.h"
#include "app/Remembered.h"
#include "plan/PlanDialogs.h"

#include <QMenu>
#include <QSettings>

RunningApp::RunningApp(bool forget)
{
    QSettings settings(Remembered::kOrganization, Remembered::kApplication);
    // Nothing kept by an earlier test: no recent files, no window places, no folders.
    if (forget)
        settings.clear();
    // Settings must be cleared and synced before the application is built, so that it starts from
    // the stored state. Passing false for forget keeps what an earlier run saved.
    settings.sync();
    app = std::make_unique<CFoliotagApp>();
}

RunningApp::~RunningApp()
{
    // Destroying the application here, in the destructor's body, means the script is still alive
    // to answer a dialog opened during shutdown.
    app.reset();
}

// The answer is queued before Start, or a page count dialog opened during startup would be
// rejected as unexpected. With 12 pages the step types "12" and presses IDOK; with 0 or less it
// presses IDCANCEL.
bool RunningApp::StartWithNewPlan(int pages)
{
    if (pages > 0)
        script.Then(Answer(130, {{CPageCountDlg::kEditId, QString::number(pages)}}, IDOK));
    else
        script.Then(Answer(130, {}, IDCANCEL));
    return Start({});
}

bool RunningApp::Start(const QStringList& arguments)
{
    if (!app->InitInstance(arguments))
        return false;
    // False can therefore mean that startup refused or that the main window was not exposed within
    // the time limit.
    return QTest::qWaitForWindowExposed(&app->MainFrame());
}

CMainFrame& RunningApp::Frame() const
{
    return app->MainFrame();
}
CChildFrame* RunningApp::Active() const
{
    return Frame().ActiveChild();
}
// Needs an active child window, as does Plan, because both follow the pointer from Active
// directly.
CFoliotagView& RunningApp::View() const
{
    return Active()->View();
}
OpenPlan& RunningApp::Plan() const
{
    return Active()->Plan();
}
void RunningApp::Command(int id)
{
    Frame().Execute(id);
}

bool RunningApp::Activate()
{
    Frame().activateWindow();
    // Activation is asynchronous, so the wait is needed before a test relies on keyboard focus.
    return QTest::qWaitForWindowActive(&Frame());
}

QStringList MenuTexts(const QMenu& menu)
{
    QStringList texts;
    // Hidden actions are left out, but a separator is listed as "-" whether visible or not.
    for (const QAction* action : menu.actions())
        if (action->isVisible() || action->isSeparator())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

QString ShownTitle(const QWidget& window)
{
    // Qt's rule: "[*]" is "*" while the window is modified, else nothing; "[*][*]" is a "[*]".
    QString title = window.windowTitle();
    // The doubled marker is parked as a control character so the next replacement cannot touch it.
    // For a modified window "a[*][*]b[*]" becomes "a\x01b[*]", then "a\x01b*", and finally
    // "a[*]b*".
    title.replace(QStringLiteral("[*][*]"), QStringLiteral("\x01"));
    title.replace(QStringLiteral("[*]"), window.isWindowModified() ? QStringLiteral("*") : QString());
    return title.replace(QLatin1Char('\x01'), QStringLiteral("[*]"));
}
