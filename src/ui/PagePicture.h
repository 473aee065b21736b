// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class CFoliotagDoc;

// What a preview shows of a page: its image as Run will write it (in colour where the page has
// it), reduced to fit the room it is shown in, the number's region at full size, or why there
// is nothing to show.
struct PagePicture {
    QImage image;            // reduced to fit; null when the page cannot be shown
    QSize fullSize;          // the page's size in pixels
    QRect numberRect;        // the pixels the number changes (halo included), in page pixels; empty if none
    QImage numberZoom;       // those pixels and a margin around them, one image pixel per screen pixel
    QPoint numberZoomOrigin; // the page pixel at the zoom's top left
    QRect hiddenRect;        // the pixels the hidden gutter number changes; empty if none
    QImage hiddenZoom;       // those pixels and a margin around them, at full size
    QString reason;          // why there is no picture, or a note about the one there is
};

// How much of a page the preview holds in memory at most: a file larger than this is shown
// reduced, read row by row from the file, without its number.
constexpr qint64 kPreviewMemoryBytes = qint64{256} << 20;

// Page row as it will come out of Run, no larger than room: the source file's bytes copied into
// memory, the number stamped into the copy by the stamp itself, the rows read from the
// copy at the reduced size. The source is only read; a grey binary image is never held at full
// size (a page of another format is decoded once into one full-size picture). A
// page that cannot be numbered gives the list's reasons; memory that runs out gives a message.
PagePicture RenderPagePreview(const CFoliotagDoc& document, int row, QSize room,
                              qint64 memoryBytes = kPreviewMemoryBytes);
