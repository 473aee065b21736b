// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QFontMetrics;

// The path itself when it fits width, else shortened with "…" so that its file name stays whole:
// the folders give way from their middle. A name too long for the width keeps its end.
QString ElidePathMiddle(const QFontMetrics& metrics, const QString& path, int width);
