// SPDX-License-Identifier: MIT
#include "ui/RowIcons.h"

#include <QPainter>
#include <QPainterPath>

// Draws on a grid of 16 units scaled to the requested size, back to front: page edges, cover,
// spine, label.
QPixmap BookPicture(const QColor& cover, int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // At 16 pixels or less the lines are left unsmoothed to stay crisp.
    painter.setRenderHint(QPainter::Antialiasing, size > 16);
    const qreal unit = size / 16.0;
    painter.scale(unit, unit);

    // Page edges behind the cover, offset to the lower right.
    painter.setPen(QPen(QColor(90, 90, 90), 0));
    // Pens of width 0 do not grow with the scale.
    painter.setBrush(QColor(250, 250, 240));
    painter.drawRect(QRectF(4.5, 2.5, 10, 12));
    painter.setPen(QPen(QColor(170, 170, 160), 0));
    for (qreal y = 4.5; y < 14; y += 2)
        painter.drawLine(QPointF(13.5, y), QPointF(14.5, y));

    // Cover and spine.
    painter.setPen(QPen(cover.darker(170), 0));
    painter.setBrush(cover);
    painter.drawRect(QRectF(2.5, 1.5, 10, 12));
    painter.setBrush(cover.darker(140));
    painter.drawRect(QRectF(2.5, 1.5, 2, 12));
    // A label on the cover.
    painter.setPen(Qt::NoPen);
    painter.setBrush(cover.lighter(160));
    painter.drawRect(QRectF(6, 4, 5, 2));
    return picture;
}

std::vector<QPixmap> RowIconPictures()
{
    // The position in this list is the icon's number, which PrintPlan uses as an index, so a new
    // icon belongs at the end.
    return {BookPicture(QColor(150, 150, 150), 16), BookPicture(QColor(40, 90, 210), 16),
            BookPicture(QColor(210, 40, 40), 16), BookPicture(QColor(235, 160, 20), 16)};
}
