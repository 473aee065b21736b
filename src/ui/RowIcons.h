// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPixmap>

#include <vector>

// A closed book seen from the front: cover in the given colour, a darker spine, the page edges.
QPixmap BookPicture(const QColor& cover, int size);

// The row icons in RowIcon order: grey (no file), blue (can be numbered), red (cannot), then
// amber at kPreflightIcon: numbered, with a preflight warning.
std::vector<QPixmap> RowIconPictures();
inline constexpr int kPreflightIcon = 3;
