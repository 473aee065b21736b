// SPDX-License-Identifier: MIT
#include "ui/DroppedFiles.h"

#include "framework/Host.h"

#include <QFile>
#include <QFileInfo>

// Sorts dropped URLs into plans, pages and others, and tells the user about those that cannot be
// used. SortDroppedFiles tests for a plan first and then asks IsPageFile, which settles the matter
// by name and reads the content only when the name does not decide.
bool IsPageFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("eps") || suffix == QLatin1String("epsf"))
        return true;
    QFile file(path);
    // The isFile test comes before open, so a folder or a device is never opened for reading.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // Sixteen bytes cover the longer mark, which has ten characters; a shorter file simply fails
    // to match.
    const QByteArray head = file.read(16);
    return head.startsWith("%!PS-Adobe") || head.startsWith("\xC5\xD0\xD3\xC6");
}

DroppedFiles SortDroppedFiles(const QList<QUrl>& urls)
{
    DroppedFiles files;
    for (const QUrl& url : urls) {
        // A URL that is not a local file is dropped silently and does not reach others.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // A plan's name decides first: it opens as a plan, as it always has.
        if (QFileInfo(path).suffix().compare(QLatin1String("dai"), Qt::CaseInsensitive) == 0)
            files.plans << path;
        else if (IsPageFile(path))
            files.pages.push_back(QFile::encodeName(path).toStdString());
        else
            files.others << path;
    }
    return files;
}

void ReportDroppedFiles(Host& host, const DroppedFiles& files, bool pagesWithoutRow)
{
    if (pagesWithoutRow && !files.pages.empty())
        host.MessageBox("EPS ファイルは、割り当てるページの行の上にドロップしてください。\n"
                        "ドロップした行のページから順に割り当てます。");
    if (!files.others.isEmpty()) {
        QString text = QStringLiteral("次のファイルは EPS ファイルでも台割ファイル (.dai) でもないため、使えません。");
        for (const QString& path : files.others)
            text += QStringLiteral("\n ") + path;
        host.MessageBox(text.toStdString());
    }
}
