// SPDX-License-Identifier: MIT
#pragma once

class CFoliotagDoc;
class QWidget;

// Shows page row as it will come out of Run: the page's grey image with its number stamped
// into a copy held in memory, or, for a page that cannot be numbered, why not.
void ShowPagePreview(CFoliotagDoc& document, int row, QWidget* parent);
