// SPDX-License-Identifier: MIT
#include "ui/PagePreview.h"

#include "eps/ImageLayout.h"
#include "eps/ScanPrimitives.h"
#include "framework/AtomicFile.h"
#include "framework/CException.h"
#include "numbering/Run.h"
#include "numbering/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "ui/ModalRunner.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cstring>

namespace {

// The picture drawn as large as the widget allows, keeping its proportions.
class ScaledPicture : public QWidget {
public:
    ScaledPicture(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image))
    {
        setObjectName(QStringLiteral("previewPicture"));
        setMinimumSize(120, 120);
    }
    QSize sizeHint() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize room = screen ? screen->availableSize() * 0.75 : QSize(800, 600);
        return m_image.size().scaled(room.boundedTo(m_image.size().expandedTo(QSize(400, 400))), Qt::KeepAspectRatio);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// The grey samples of the image, laid out as %ImageData: says, from the data start.
QImage DecodeGrey(const std::string& bytes, const PageRecord& page)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* found = FindBytesReverse(data, page.m_dataKeyword.c_str(), static_cast<std::ptrdiff_t>(bytes.size()));
    if (page.m_dataKeyword.empty() || !found)
        return {};
    const std::uint64_t start =
        DataStart({data, bytes.size()}, static_cast<std::uint64_t>(found - data), page.m_dataKeyword.size());
    const int W = page.m_widthPixels, H = page.m_heightPixels;
    const GreyImageLayout layout = LayOutGreyImage(W, H, page.m_padChannels, page.m_blockSize, start, bytes.size());
    if (!layout.Inside() || W > 65535 || H > 65535)
        return {};
    QImage image(W, H, QImage::Format_Grayscale8);
    for (int y = 0; y < H; ++y) {
        uchar* line = image.scanLine(y);
        const unsigned char* row = data + layout.Offset(0, static_cast<std::uint64_t>(y));
        if (layout.sampleStep == 1)
            std::memcpy(line, row, static_cast<std::size_t>(W));
        else
            for (int x = 0; x < W; ++x)
                line[x] = row[static_cast<std::size_t>(x) * layout.sampleStep];
    }
    return image;
}

QString Reasons(int row, const PageRecord& page)
{
    const PageRow described = DescribeRow(row, page);
    const auto& columns = Columns();
    QStringList lines;
    auto add = [&](int column) {
        lines << QStringLiteral("%1: %2").arg(
            QString::fromUtf8(columns[static_cast<std::size_t>(column)].header),
            QString::fromStdString(described.cells[static_cast<std::size_t>(column)]));
    };
    if (!(page.m_widthInches > 0.0f))
        add(4);
    if (page.m_colorKind != ColorGrey)
        add(5);
    if (page.m_dpi <= 0)
        add(6);
    if (page.m_widthPixels <= 0)
        add(7);
    if (page.m_encoding != EncodingBinary)
        add(8);
    if (page.m_newlineKind != NewlineCrLf && page.m_newlineKind != NewlineCr && page.m_newlineKind != NewlineLf)
        add(10);
    if (!GreyLayoutSupported(page.m_widthPixels, page.m_heightPixels, page.m_padChannels, page.m_blockSize))
        lines << QStringLiteral("画像データの並び: ブロックサイズ＝%1 予備チャンネル数＝%2 幅＝%3")
                     .arg(page.m_blockSize)
                     .arg(page.m_padChannels)
                     .arg(page.m_widthPixels);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

PagePicture RenderPagePreview(const CFoliotagDoc& document, int row)
{
    PagePicture picture;
    const PageRecord& page = *document.m_pages[static_cast<std::size_t>(row)];
    if (page.m_sourcePath.empty()) {
        picture.reason = QStringLiteral("このページには元ファイルが指定されていません。");
        return picture;
    }
    if (!DescribeRow(row, page).processable) {
        picture.reason = QStringLiteral("このページにはノンブルを入れられません。\n") + Reasons(row, page);
        return picture;
    }
    std::string bytes;
    try {
        bytes = ReadWholeFile(page.m_sourcePath);
    } catch (const CException& error) {
        picture.reason = QString::fromStdString(error.what());
        return picture;
    }
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    const std::vector<std::string> messages = StampBuffer(document, row, copy, OutputPath(document, row));
    if (!messages.empty()) {
        QStringList lines;
        for (const std::string& message : messages)
            lines << QString::fromStdString(message);
        picture.reason = lines.join(QLatin1Char('\n'));
        return picture;
    }
    picture.image = DecodeGrey(std::string(copy.begin(), copy.end()), page);
    if (picture.image.isNull())
        picture.reason = QStringLiteral("画像データが見つかりません。");
    return picture;
}

PagePreviewDialog::PagePreviewDialog(const CFoliotagDoc& document, int row, QWidget* parent)
    : QDialog(parent), m_picture(RenderPagePreview(document, row))
{
    setObjectName(QStringLiteral("pagePreview"));
    const std::string& source = document.m_pages[static_cast<std::size_t>(row)]->m_sourcePath;
    setWindowTitle(QStringLiteral("プレビュー - ページ %1 - %2")
                       .arg(row + 1)
                       .arg(source.empty() ? QStringLiteral("(元ファイルなし)") : QString::fromStdString(source)));
    auto* layout = new QVBoxLayout(this);
    if (!m_picture.image.isNull()) {
        layout->addWidget(new ScaledPicture(m_picture.image, this), 1);
    } else {
        auto* text = new QLabel(m_picture.reason, this);
        text->setObjectName(QStringLiteral("previewReason"));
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
