// SPDX-License-Identifier: MIT
#pragma once

class QDialog;
class QWidget;

// The width a control needs to show its text whole in its own font (labels, buttons, combo
// boxes); 0 for a control whose text may scroll (edits, progress bars, pictures).
int TextWidthNeeded(const QWidget& control);

// Makes room for every control's text in a dialog laid out from its template: a control whose
// text is wider than its place grows to the right into the free space before its neighbour, and
// when that is not enough the whole layout is widened in proportion, so nothing overlaps that did
// not overlap before. A label lower than one line grows to one line.
void FitControlsToText(QDialog& dialog, int marginPixels);
