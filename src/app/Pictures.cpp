// SPDX-License-Identifier: MIT
#include "app/Pictures.h"

#include "ui/CommandIds.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Draws the tool-bar pictures and the program icon with QPainter, so no image files are loaded.
// ToolBarPicture picks the drawing by command id and shares Page and Lines between commands, while
// ProgramIcon gathers several sizes from ProgramPicture. Shapes are painted back to front: a later
// filled shape covers what lies beneath it, so the order of the calls matters.
const QColor kInk(40, 40, 40);

// Draws a sheet with its top right corner folded. The outline cuts the corner and two short lines
// add the flap: for a rect from (3, 0) to (12, 13) the cut runs from (9, 0) to (12, 3). The
// painter keeps this pen and brush afterwards, so a caller drawing something else must set its
// own.
void Page(QPainter& p, const QRectF& r, const QColor& fill = Qt::white)
{
    QPainterPath path;
    const qreal fold = 3;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(fill);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// Rows lie two units apart, leaving a one-pixel gap: top 3 and count 3 give rows at 3, 5 and 7.
void Lines(QPainter& p, qreal left, qreal right, qreal top, int count)
{
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + 2 * i), QPointF(right, top + 2 * i));
}

} // namespace

QPixmap ToolBarPicture(int id)
{
    QPixmap picture(16, 15);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    // Moves whole coordinates to pixel centres, so a one-pixel line falls on one row or column
    // instead of the border between two.
    p.translate(0.5, 0.5);
    switch (id) {
    case ID_FILE_NEW:
        Page(p, QRectF(3, 0, 9, 13));
        break;
    // The braces give flap its own scope; without them the later case labels would jump past its
    // initialisation, which C++ forbids.
    case ID_FILE_OPEN: {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(0, 3, 12, 9));
        p.drawRect(QRectF(0, 2, 5, 1));
        QPolygonF flap({QPointF(2, 6), QPointF(15, 6), QPointF(12, 12), QPointF(0, 12)});
        p.setBrush(QColor(250, 225, 120));
        p.drawPolygon(flap);
        break;
    }
    case ID_FILE_SAVE:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(QRectF(1, 0, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 0, 9, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4, 8, 7, 5));
        break;
    case ID_RUN: {
        p.setPen(QPen(QColor(20, 100, 20), 1));
        p.setBrush(QColor(60, 180, 60));
        p.drawPolygon(QPolygonF({QPointF(3, 1), QPointF(13, 7), QPointF(3, 13)}));
        break;
    }
    case ID_WRITE_COMMENT: {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(255, 250, 200));
        p.drawRoundedRect(QRectF(0, 0, 15, 10), 2, 2);
        p.drawPolygon(QPolygonF({QPointF(3, 10), QPointF(3, 13), QPointF(7, 10)}));
        Lines(p, 3, 12, 3, 3);
        break;
    }
    case ID_SPECIFY_SOURCE_FILE:
        Page(p, QRectF(2, 0, 11, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 110, 110));
        p.drawPolygon(QPolygonF({QPointF(4, 11), QPointF(7, 6), QPointF(9, 9), QPointF(10, 7), QPointF(12, 11)}));
        p.setBrush(QColor(230, 170, 40));
        p.drawEllipse(QRectF(4, 3, 2.5, 2.5));
        break;
    case ID_EDIT_CLEAR:
        p.setPen(QPen(QColor(200, 30, 30), 2));
        p.drawLine(QPointF(3, 2), QPointF(12, 11));
        p.drawLine(QPointF(12, 2), QPointF(3, 11));
        break;
    case ID_EDIT_CUT:
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(5, 0), QPointF(10, 8));
        p.drawLine(QPointF(10, 0), QPointF(5, 8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 8, 4, 4));
        p.drawEllipse(QRectF(9, 8, 4, 4));
        break;
    case ID_EDIT_COPY:
        Page(p, QRectF(0, 0, 8, 10));
        // Filled white, so it hides the part of the first page it overlaps.
        Page(p, QRectF(6, 3, 8, 10));
        break;
    case ID_EDIT_PASTE:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(190, 140, 80));
        p.drawRect(QRectF(1, 1, 10, 12));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4, 0, 4, 2));
        Page(p, QRectF(6, 5, 8, 8));
        break;
    case ID_FILE_PRINT:
        p.setPen(QPen(kInk, 1));
        // The sheet comes first, then the body, then the paper coming out, which is drawn over the
        // body's lower edge.
        Page(p, QRectF(4, 0, 7, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(0, 5, 15, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 9, 9, 4));
        break;
    case ID_APP_ABOUT: {
        p.setPen(QPen(QColor(30, 60, 150), 1));
        p.setBrush(QColor(70, 110, 210));
        p.drawEllipse(QRectF(1, 0, 13, 13));
        QFont font = p.font();
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(1, 0, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    default:
        return {};
    }
    return picture;
}

// All coordinates are on a 32 by 32 grid, whatever size is asked for.
QPixmap ProgramPicture(int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Size 16 gives a factor of 0.5 and size 128 a factor of 4; pens and text scale along with the
    // shapes.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(245, 245, 245));
    p.drawRect(QRectF(6.5, 2.5, 20, 27));
    p.setPen(QPen(QColor(160, 160, 160), 1));
    // Five lines, at y 7, 10, 13, 16 and 19, ending just above the number's box at 20.
    for (int y = 7; y < 20; y += 3)
        p.drawLine(QPointF(10, y + 0.5), QPointF(23, y + 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 210));
    p.drawRoundedRect(QRectF(15, 20, 11, 8), 2, 2);
    QFont font = p.font();
    // Pixels of the grid, not points, so the number fits its box at any screen resolution: 7
    // becomes 14 real pixels at size 64.
    font.setPixelSize(7);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(15, 20, 11, 8), Qt::AlignCenter, QStringLiteral("12"));
    return picture;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is drawn afresh, which keeps edges sharper than stretching one picture.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(ProgramPicture(size));
    return icon;
}
