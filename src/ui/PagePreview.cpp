// SPDX-License-Identifier: MIT
#include "ui/PagePreview.h"

#include "plan/CFoliotagDoc.h"
#include "ui/ModalRunner.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The picture drawn as large as the widget allows, keeping its proportions.
class ScaledPicture : public QWidget {
public:
    ScaledPicture(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image))
    {
        setObjectName(QStringLiteral("previewPicture"));
        setMinimumSize(120, 120);
    }
    // Small pictures are offered enlarged and others at their own size, within the screen's room.
    // Given enough room, 100 x 150 is fitted into 400 x 400 and gives 266 x 400, while 300 x 900
    // stays as it is.
    QSize sizeHint() const override
    {
        return m_image.size().scaled(PreviewRoom().boundedTo(m_image.size().expandedTo(QSize(400, 400))),
                                     Qt::KeepAspectRatio);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
        // The side that the picture does not fill is split evenly, so the picture sits in the
        // middle with the window colour around it.
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

} // namespace

QSize PreviewRoom()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Three quarters of the screen area free of panels, or a fixed size when there is no screen to
    // ask.
    return screen ? screen->availableSize() * 0.75 : QSize(800, 600);
}

// The picture is rendered in the initializer list, before any child widget exists, so the
// constructor returns after the whole page has been read and reduced.
PagePreviewDialog::PagePreviewDialog(const CFoliotagDoc& document, int row, QWidget* parent)
    : QDialog(parent), m_picture(RenderPagePreview(document, row, PreviewRoom()))
{
    setObjectName(QStringLiteral("pagePreview"));
    const std::string& source = document.m_pages[static_cast<std::size_t>(row)]->m_sourcePath;
    // The path is inserted last, so a percent sign and digit in a file name are not taken for a
    // placeholder.
    setWindowTitle(QStringLiteral("プレビュー - ページ %1 - %2")
                       .arg(row + 1)
                       .arg(source.empty() ? QStringLiteral("(元ファイルなし)") : QString::fromStdString(source)));
    auto* layout = new QVBoxLayout(this);
    // Picture and reason are independent: a page may show either one, or the picture with a note
    // below it.
    if (!m_picture.image.isNull()) {
        layout->addWidget(new ScaledPicture(m_picture.image, this), 1);
    }
    if (!m_picture.reason.isEmpty()) {
        auto* text = new QLabel(m_picture.reason, this);
        text->setObjectName(QStringLiteral("previewReason"));
        // The reason can contain file paths, which must not be interpreted as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setMargin(12);
        layout->addWidget(text, 1);
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void ShowPagePreview(CFoliotagDoc& document, int row, QWidget* parent)
{
    PagePreviewDialog dialog(document, row, parent);
    ExecModal(dialog);
}
