// SPDX-License-Identifier: MIT
#include "ui/ElidePath.h"

#include <QFontMetrics>

// Keeps the file name whole and spends what is left of the width on the folders.
QString ElidePathMiddle(const QFontMetrics& metrics, const QString& path, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const QString folder = path.left(slash + 1);
    const int room = width - metrics.horizontalAdvance(name);
    // The folder part needs room for at least "…/"; with less, or with no slash, the whole path is
    // shortened.
    if (slash < 0 || room < metrics.horizontalAdvance(QStringLiteral("…/")))
        return metrics.elidedText(path, Qt::ElideMiddle, width);
    return metrics.elidedText(folder, Qt::ElideMiddle, room) + name;
}
