// SPDX-License-Identifier: MIT
#include "app/GuideWindow.h"

#include "app/QtHost.h"
#include "framework/Host.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Finds the guide's Markdown text among a short list of places and shows it in a window that does
// not block the others. GuidePlaces gives the candidates in order, GuidePath takes the first that
// is an existing file, and ShowGuide either raises the window already open or reads that file into
// a new one. The same list names the places in the message when no guide can be read.
QStringList GuidePlaces()
{
    const QString programs = QCoreApplication::applicationDirPath();
    return {QDir::cleanPath(programs + QStringLiteral("/../share/foliotag/guide.md")),
            QStringLiteral(FOLIOTAG_INSTALLED_GUIDE), programs + QStringLiteral("/guide.md")};
}

} // namespace

QString GuidePath()
{
    for (const QString& place : GuidePlaces())
        if (QFileInfo(place).isFile())
            return place;
    return {};
}

void ShowGuide(QWidget* parent, Host& host)
{
    // The open window is found by the object name given to it below, so both strings must stay the
    // same.
    if (auto* open = parent->findChild<QDialog*>(QStringLiteral("guide"))) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    const QString path = GuidePath();
    QFile file(path);
    // A file that exists but cannot be opened ends in the same message as one that is nowhere.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        host.MessageBox(("使い方のファイルが見つかりません（" + GuidePlaces().join(QStringLiteral("、")) +
                         "）。foliotag-gui を入れ直してください。")
                            .toStdString());
        return;
    }
    auto* window = new QDialog(parent, Qt::Window);
    window->setObjectName(QStringLiteral("guide"));
    // Closing deletes the window, so the next call reads the file afresh.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("使い方 - ") + QtHost::AppName());
    auto* text = new QTextBrowser(window);
    text->setObjectName(QStringLiteral("guideText"));
    text->setOpenExternalLinks(true);
    text->setMarkdown(QString::fromUtf8(file.readAll()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(text);
    layout->addWidget(buttons);
    window->resize(720, 640);
    window->show();
}
