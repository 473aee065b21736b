// SPDX-License-Identifier: MIT
#include "ui/PlanPrinter.h"

#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "ui/CListViewEx.h"
#include "ui/RowIcons.h"

#include <QFontDatabase>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

QString ModeText(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("奇数ページを左");
    case 0:
        return QStringLiteral("全て中央");
    case -1:
        return QStringLiteral("偶数ページを左");
    default:
        return QString::number(mode);
    }
}

QString Percent(float value)
{
    return QString::number(static_cast<double>(value), 'g', 6) + QStringLiteral("%");
}

} // namespace

QStringList PlanHeaderLines(const CFoliotagDoc& document, const QString& title)
{
    const QString gap = QStringLiteral("　");
    QStringList lines;
    lines << title;
    lines << QStringLiteral("出力先フォルダ名: %1").arg(QString::fromStdString(document.m_outputFolder)) + gap +
                 QStringLiteral("ファイル名プレフィックス: %1").arg(QString::fromStdString(document.m_filePrefix)) +
                 gap + QStringLiteral("ページ数: %1").arg(document.m_pageCount);
    lines << QStringLiteral("振り分け: %1").arg(ModeText(document.m_placementMode)) + gap +
                 QStringLiteral("縦の位置: %1").arg(Percent(document.m_vertY)) + gap +
                 QStringLiteral("左: %1").arg(Percent(document.m_leftX)) + gap +
                 QStringLiteral("中央: %1").arg(Percent(document.m_centerX)) + gap +
                 QStringLiteral("右: %1").arg(Percent(document.m_rightX)) + gap +
                 QStringLiteral("縁取り: %1").arg(Percent(document.m_borderPercent)) + gap +
                 QStringLiteral("フォント: %1 %2 pt")
                     .arg(QString::fromStdString(document.m_numberFont.lfFaceName))
                     .arg(document.m_pointSize / 10.0, 0, 'f', 1);
    return lines;
}

int PrintPlan(CFoliotagDoc& document, const QString& title, QPagedPaintDevice& device)
{
    const std::vector<PageRow> rows = RefreshRows(document);
    const QStringList header = PlanHeaderLines(document, title);
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;

    const QRect page = painter.viewport();
    QFont body(QStringLiteral("ＭＳ Ｐゴシック"));
    body.setStyleHint(QFont::SansSerif);
    body.setPointSizeF(8.0);
    QFont bold = body;
    bold.setBold(true);
    QFont big = bold;
    big.setPointSizeF(12.0);

    painter.setFont(body);
    const QFontMetrics metrics(body, &device);
    const int line = metrics.height();
    const int rowHeight = line + line / 3;
    const int titleHeight = QFontMetrics(big, &device).height();
    const int top = titleHeight + static_cast<int>(header.size() - 1) * line + line / 2;
    const int footer = line * 2;
    const int perPage = std::max(1, (page.height() - top - rowHeight - footer) / rowHeight);
    const int pages = std::max(1, (static_cast<int>(rows.size()) + perPage - 1) / perPage);

    // Column widths keep the list's proportions across the page.
    const auto& columns = Columns();
    int total = 0;
    for (const ColumnInfo& column : columns)
        total += column.width;
    std::vector<int> widths;
    for (const ColumnInfo& column : columns)
        widths.push_back(page.width() * column.width / total);
    const int inset = std::max(1, metrics.averageCharWidth() / 2);
    const std::vector<QPixmap> icons = RowIconPictures();

    auto drawRow = [&](int y, const std::array<QString, kColumnCount>& texts, int icon, bool isHeader) {
        int x = 0;
        painter.setFont(isHeader ? bold : body);
        const QFontMetrics fm(painter.font(), &device);
        for (int c = 0; c < kColumnCount; ++c) {
            const int w = widths[static_cast<std::size_t>(c)];
            const QRect cell(x, y, w, rowHeight);
            painter.setPen(QPen(Qt::gray, 0));
            painter.drawRect(cell);
            painter.setPen(Qt::black);
            if (c == 0 && icon >= 0) {
                const int side = std::min(rowHeight - 2, w - 2);
                painter.drawPixmap(QRect(x + (w - side) / 2, y + (rowHeight - side) / 2, side, side),
                                   icons[static_cast<std::size_t>(icon)]);
            } else if (!texts[static_cast<std::size_t>(c)].isEmpty()) {
                bool shortened = false;
                const QString shown =
                    CListViewEx::FitTextToWidth(fm, texts[static_cast<std::size_t>(c)], w, 2 * inset, &shortened);
                const int format = columns[static_cast<std::size_t>(c)].alignment;
                const Qt::Alignment align = (shortened || format == 0) ? Qt::AlignLeft
                                            : format == 1              ? Qt::AlignRight
                                                                       : Qt::AlignHCenter;
                painter.drawText(cell.adjusted(inset, 0, -inset, 0), align | Qt::AlignVCenter | Qt::TextSingleLine,
                                 shown);
            }
            x += w;
        }
    };

    std::array<QString, kColumnCount> headings;
    for (int c = 0; c < kColumnCount; ++c)
        headings[static_cast<std::size_t>(c)] = QString::fromUtf8(columns[static_cast<std::size_t>(c)].header);

    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            device.newPage();
        int y = 0;
        painter.setFont(big);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, y, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, header.front());
        y += titleHeight;
        painter.setFont(body);
        for (int i = 1; i < header.size(); ++i, y += line)
            painter.drawText(QRect(0, y, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, header[i]);
        y = top;
        drawRow(y, headings, -1, true);
        y += rowHeight;
        const int first = p * perPage;
        const int last = std::min(static_cast<int>(rows.size()), first + perPage);
        for (int r = first; r < last; ++r, y += rowHeight) {
            std::array<QString, kColumnCount> texts;
            for (int c = 0; c < kColumnCount; ++c)
                texts[static_cast<std::size_t>(c)] =
                    QString::fromStdString(rows[static_cast<std::size_t>(r)].cells[static_cast<std::size_t>(c)]);
            drawRow(y, texts, rows[static_cast<std::size_t>(r)].icon, false);
        }
        painter.setFont(body);
        painter.drawText(QRect(0, page.height() - line, page.width(), line), Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("%1 / %2").arg(p + 1).arg(pages));
    }
    return pages;
}
