// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPixmap>

#include <vector>

// A closed book seen from the front: cover in the given colour, a darker spine, the page edges.
QPixmap BookPicture(const QColor& cover, int size);

// The row icons in RowIcon order: grey (no file), blue (can be numbered), red (cannot).
std::vector<QPixmap> RowIconPictures();
