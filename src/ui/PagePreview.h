// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

class CFoliotagDoc;
class QWidget;

// What the preview shows of a page: its grey image as Run will write it, or why there is none.
struct PagePicture {
    QImage image;   // null when the page cannot be shown
    QString reason; // why not, one line per cause
};

// Page row as it will come out of Run: the source file's bytes copied into memory, the number
// stamped into the copy by the stamp itself, the grey rows decoded from the copy. The source is
// only read. A page that cannot be numbered gives the list cells that say why.
PagePicture RenderPagePreview(const CFoliotagDoc& document, int row);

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
