// SPDX-License-Identifier: MIT
#pragma once

#include "ui/PagePicture.h"

#include <QDialog>

class CFoliotagDoc;
class QWidget;

// The room a preview's pictures are reduced to: most of the screen.
QSize PreviewRoom();

// The window of the preview: the picture scaled to fit, the page number and file in the caption.
class PagePreviewDialog : public QDialog {
    Q_OBJECT
public:
    PagePreviewDialog(const CFoliotagDoc& document, int row, QWidget* parent);
    const PagePicture& Picture() const { return m_picture; }

private:
    PagePicture m_picture;
};

void ShowPagePreview(CFoliotagDoc& document, int row, QWidget* parent);
