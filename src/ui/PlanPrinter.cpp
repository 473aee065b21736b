// SPDX-License-Identifier: MIT
#include "ui/PlanPrinter.h"

#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "ui/CListViewEx.h"
#include "ui/ElidePath.h"
#include "ui/NumberText.h"
#include "ui/RowIcons.h"

#include <QFontDatabase>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {

// A mode outside the three known values prints as its bare number, so the sheet still shows what
// the plan holds.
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

// Six significant digits without trailing zeros: 50 prints as "50%" and 12.5 as "12.5%". The float
// 0.1, slightly off once widened to double, still prints as "0.1%".
QString Percent(float value)
{
    return QString::number(static_cast<double>(value), 'g', 6) + QStringLiteral("%");
}

} // namespace

// The title must stay the first line: PrintPlan draws header.front() in the big font and the
// others in the body font. It reckons their height from the list's size, so a further line here
// moves the table down by itself.
QStringList PlanHeaderLines(const CFoliotagDoc& document, const QString& title)
{
    const QString gap = QStringLiteral("　");
    QStringList lines;
    lines << title;
    // Each value is filled into its own piece before the pieces are joined, so a percent sign and
    // digit in a folder name cannot swallow the value of a later piece.
    lines << QStringLiteral("出力先フォルダ名: %1").arg(QString::fromStdString(document.m_outputFolder)) + gap +
                 QStringLiteral("ファイル名プレフィックス: %1").arg(QString::fromStdString(document.m_filePrefix)) +
                 gap + QStringLiteral("ページ数: %1").arg(document.m_pageCount);
    // The point size is held in tenths of a point: 105 prints as "10.5 pt".
    lines << QStringLiteral("振り分け: %1").arg(ModeText(document.m_numbering.m_placementMode)) + gap +
                 QStringLiteral("縦の位置: %1").arg(Percent(document.m_numbering.m_vertY)) + gap +
                 QStringLiteral("左: %1").arg(Percent(document.m_numbering.m_leftX)) + gap +
                 QStringLiteral("中央: %1").arg(Percent(document.m_numbering.m_centerX)) + gap +
                 QStringLiteral("右: %1").arg(Percent(document.m_numbering.m_rightX)) + gap +
                 QStringLiteral("縁取り: %1").arg(Percent(document.m_numbering.m_borderPercent)) + gap +
                 QStringLiteral("フォント: %1 %2 pt")
                     .arg(QString::fromStdString(document.m_numbering.m_numberFont.lfFaceName))
                     .arg(document.m_numbering.m_pointSize / 10.0, 0, 'f', 1);
    return lines;
}

// Works in three passes: measure what each column needs, share out the page width, then shorten
// the texts to the widths found. Nothing is drawn here; PrintPlan draws from the returned sheet
// and has to use its fonts, since the widths were measured with them.
PlanSheet LayOutPlanSheet(const std::vector<PageRow>& rows, QPaintDevice& device, int pageWidth,
                          const std::vector<QString>& numbers)
{
    PlanSheet sheet;
    sheet.body = QFont(QStringLiteral("ＭＳ Ｐゴシック"));
    sheet.body.setStyleHint(QFont::SansSerif);
    sheet.body.setPointSizeF(8.0);
    sheet.bold = sheet.body;
    sheet.bold.setBold(true);
    sheet.big = sheet.bold;
    sheet.big.setPointSizeF(12.0);
    // Metrics taken for the device give widths in its own pixels, the unit of pageWidth; screen
    // metrics would not match a printer's resolution.
    const QFontMetrics body(sheet.body, &device);
    const QFontMetrics bold(sheet.bold, &device);
    sheet.line = body.height();
    // With a line of 30 pixels a row is 40 high, and the icon side comes to 40 - 2 * 4 = 32.
    sheet.rowHeight = sheet.line + sheet.line / 3;
    sheet.inset = std::max(1, body.averageCharWidth() / 2);
    sheet.iconSide = sheet.rowHeight - 2 * std::max(1, sheet.rowHeight / 10);

    const auto& columns = Columns();
    // The number column comes after the list's last one, so columns[] has no entry for it; every
    // use of columns[i] must keep i below kColumnCount.
    constexpr std::size_t kNumber = kColumnCount;
    // A row without an entry gets an empty text, which is what lets callers leave numbers out.
    const auto number = [&](std::size_t row) { return row < numbers.size() ? numbers[row] : QString(); };
    std::array<int, kPrintedColumns> needed{};
    std::array<int, kPrintedColumns> least{};
    for (std::size_t i = 0; i < kPrintedColumns; ++i) {
        sheet.headings[i] = i == kNumber ? QStringLiteral("ノンブル") : QString::fromUtf8(columns[i].header);
        // Headings are measured in bold because they are drawn in bold. This width is also the
        // least a yielding column asks for before the page gets very narrow.
        needed[i] = bold.horizontalAdvance(sheet.headings[i]) + 2 * sheet.inset;
        least[i] = needed[i];
    }
    // Column 0 shows an icon in place of text, so the loops over the cells start at 1 and its
    // width comes from the icon or its heading, whichever is wider.
    needed[0] = least[0] = std::max(needed[0], sheet.iconSide + 2 * sheet.inset);
    for (const PageRow& row : rows)
        for (std::size_t i = 1; i < kColumnCount; ++i)
            needed[i] =
                std::max(needed[i], body.horizontalAdvance(QString::fromStdString(row.cells[i])) + 2 * sheet.inset);
    for (std::size_t r = 0; r < rows.size(); ++r)
        needed[kNumber] = std::max(needed[kNumber], body.horizontalAdvance(number(r)) + 2 * sheet.inset);

    // Comment, path and application give way; the other columns keep what they need.
    constexpr std::array<int, 3> yielding = {2, 3, 9};
    const auto yields = [&](std::size_t i) { return std::find(yielding.begin(), yielding.end(), i) != yielding.end(); };
    int fixed = 0, wanted = 0, minimum = 0;
    for (std::size_t i = 0; i < kPrintedColumns; ++i) {
        if (yields(i)) {
            wanted += needed[i];
            minimum += least[i];
        } else {
            fixed += needed[i];
        }
    }
    // What the fixed columns leave for the three yielding ones; it can be negative on a very
    // narrow page.
    const int room = pageWidth - fixed;
    // Say the yielding columns want 1500 pixels in all and need at least 600. With a room of 1000,
    // the 400 above the minimum are shared by what each lacks: a column with least 200 and needed
    // 650 gets 200 + 400 * 450 / 900 = 400. At 600 or below, the heading widths themselves shrink
    // in proportion, never under 1 pixel. With room to spare, the shares add up to the spare only
    // while the three list widths sum to 685.
    for (std::size_t i = 0; i < kPrintedColumns; ++i) {
        if (!yields(i))
            sheet.widths[i] = needed[i];
        else if (room >= wanted)
            // Room to spare goes to the yielding columns in the list's proportions.
            sheet.widths[i] = needed[i] + (room - wanted) * columns[i].width / (200 + 300 + 185);
        else if (room > minimum)
            sheet.widths[i] = least[i] + static_cast<int>(static_cast<long long>(room - minimum) *
                                                          (needed[i] - least[i]) / std::max(1, wanted - minimum));
        else
            sheet.widths[i] = std::max(1, room * least[i] / std::max(1, minimum));
    }

    sheet.cells.reserve(rows.size());
    sheet.shortened.reserve(rows.size());
    // Texts can be shortened only now that all widths are settled. The number column is fixed and
    // at least as wide as its widest text, so it is copied whole.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const PageRow& row = rows[r];
        std::array<QString, kPrintedColumns> texts;
        std::array<bool, kPrintedColumns> cut{};
        texts[kNumber] = number(r);
        for (std::size_t i = 1; i < kColumnCount; ++i) {
            const QString text = QString::fromStdString(row.cells[i]);
            const int width = sheet.widths[i];
            // The path helper is given the width with the insets already taken off and returns
            // only the text, so the cut is found by comparing. FitTextToWidth takes the full width
            // and the padding separately and reports the cut itself.
            if (i == 3) {
                texts[i] = ElidePathMiddle(body, text, width - 2 * sheet.inset);
                cut[i] = texts[i] != text;
            } else {
                texts[i] = CListViewEx::FitTextToWidth(body, text, width, 2 * sheet.inset, &cut[i]);
            }
        }
        sheet.cells.push_back(std::move(texts));
        sheet.shortened.push_back(cut);
    }
    return sheet;
}

std::unique_ptr<QPrinter> MakePlanPrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Eleven columns need the long side of the paper.
    printer->setPageOrientation(QPageLayout::Landscape);
    return printer;
}

// Returns 0 when painting on the device cannot begin. Otherwise at least one page is printed, even
// for an empty plan.
int PrintPlan(CFoliotagDoc& document, const QString& title, QPagedPaintDevice& device)
{
    // Rows and numbers both come from this one list in the same order, so one index serves rows,
    // numbers and the sheet's cells alike.
    const std::vector<PageForecast> forecasts = ForecastPages(document);
    std::vector<PageRow> rows;
    rows.reserve(forecasts.size());
    for (const PageForecast& forecast : forecasts)
        rows.push_back(forecast.row);
    const QStringList header = PlanHeaderLines(document, title);
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;

    // The viewport is in device pixels and is read only after the painter is known to be active.
    const QRect page = painter.viewport();
    std::vector<QString> numbers;
    numbers.reserve(rows.size());
    for (const PageForecast& forecast : forecasts)
        numbers.push_back(NumberText(forecast));
    const PlanSheet sheet = LayOutPlanSheet(rows, device, page.width(), numbers);
    const int line = sheet.line;
    const int rowHeight = sheet.rowHeight;
    const int titleHeight = QFontMetrics(sheet.big, &device).height();
    // With a title 45 high, lines of 30 and three header lines, the table starts at 45 + 2 * 30 +
    // 15 = 120.
    const int top = titleHeight + static_cast<int>(header.size() - 1) * line + line / 2;
    const int footer = line * 2;
    // A page 2000 high with rows of 40 holds (2000 - 120 - 40 - 60) / 40 = 44 rows below the
    // headings. The minimum of 1 keeps the next division from having a zero divisor.
    const int perPage = std::max(1, (page.height() - top - rowHeight - footer) / rowHeight);
    // Rounds up: 100 rows at 44 a page give 143 / 44 = 3 pages. No rows would give 0, raised to 1
    // so that the header and headings still print.
    const int pages = std::max(1, (static_cast<int>(rows.size()) + perPage - 1) / perPage);
    const auto& columns = Columns();
    const std::vector<QPixmap> icons = RowIconPictures();

    auto drawRow = [&](int y, const std::array<QString, kPrintedColumns>& texts,
                       const std::array<bool, kPrintedColumns>& cut, int icon, bool isHeader) {
        int x = 0;
        painter.setFont(isHeader ? sheet.bold : sheet.body);
        for (std::size_t c = 0; c < kPrintedColumns; ++c) {
            const int w = sheet.widths[c];
            const QRect cell(x, y, w, rowHeight);
            // A pen of width 0 is one device pixel wide at any resolution.
            painter.setPen(QPen(Qt::gray, 0));
            painter.drawRect(cell);
            painter.setPen(Qt::black);
            // The heading row passes -1 as its icon, so column 0 falls through to its text there.
            if (c == 0 && icon >= 0) {
                const int side = sheet.iconSide;
                painter.drawPixmap(QRect(x + (w - side) / 2, y + (rowHeight - side) / 2, side, side),
                                   icons[static_cast<std::size_t>(icon)]);
            } else if (!texts[c].isEmpty()) {
                // The numbers stand right, as in the list.
                const int format = c < kColumnCount ? columns[c].alignment : 1;
                // A shortened text stands left whatever its column's alignment. Otherwise 0 is
                // left, 1 is right and other values are centred.
                const Qt::Alignment align = (cut[c] || format == 0) ? Qt::AlignLeft
                                            : format == 1           ? Qt::AlignRight
                                                                    : Qt::AlignHCenter;
                painter.drawText(cell.adjusted(sheet.inset, 0, -sheet.inset, 0),
                                 align | Qt::AlignVCenter | Qt::TextSingleLine, texts[c]);
            }
            x += w;
        }
    };

    for (int p = 0; p < pages; ++p) {
        // The painter already stands on the first page, so a new one is begun only between pages;
        // one after the last would come out blank.
        if (p > 0)
            device.newPage();
        int y = 0;
        painter.setFont(sheet.big);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, y, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, header.front());
        y += titleHeight;
        painter.setFont(sheet.body);
        for (int i = 1; i < header.size(); ++i, y += line)
            painter.drawText(QRect(0, y, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, header[i]);
        // Set from top, not carried on from the header lines, to keep the half line of space that
        // perPage was reckoned with.
        y = top;
        drawRow(y, sheet.headings, {}, -1, true);
        y += rowHeight;
        const int first = p * perPage;
        const int last = std::min(static_cast<int>(rows.size()), first + perPage);
        for (int r = first; r < last; ++r, y += rowHeight) {
            const auto i = static_cast<std::size_t>(r);
            drawRow(y, sheet.cells[i], sheet.shortened[i], rows[i].icon, false);
        }
        // Needed when a page has no rows: drawRow has then left the bold heading font set.
        painter.setFont(sheet.body);
        painter.drawText(QRect(0, page.height() - line, page.width(), line), Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("%1 / %2").arg(p + 1).arg(pages));
    }
    return pages;
}
