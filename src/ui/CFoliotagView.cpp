// SPDX-License-Identifier: MIT
#include "ui/CFoliotagView.h"

#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "ui/ElidePath.h"
#include "ui/NumberText.h"
#include "ui/PlanPrinter.h"
#include "ui/RowIcons.h"

#include <QHeaderView>
#include <QPrinter>
#include <QScrollBar>

CFoliotagView::CFoliotagView(CFoliotagDoc& document, QWidget* parent) : CListViewEx(parent), m_document(document)
{
    m_document.AddView(this);
}

CFoliotagView::~CFoliotagView()
{
    m_document.RemoveView(this);
}

void CFoliotagView::PreCreateWindow()
{
    // Single selection that stays visible without the focus; rows drawn by the base class.
    SetShowSelectionAlways(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Files dropped on a row are assigned from it.
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    CListViewEx::PreCreateWindow();
}

void CFoliotagView::OnInitialUpdate()
{
    Create();
    if (!m_initialised) {
        m_rowIcons = std::make_unique<std::vector<QPixmap>>(RowIconPictures());
        SetImageList(*m_rowIcons, LVSIL_SMALL);
        const auto& columns = Columns();
        for (int i = 0; i < kColumnCount; ++i) {
            const ColumnInfo& column = columns[static_cast<std::size_t>(i)];
            InsertColumn(i, QString::fromUtf8(column.header), column.width, column.alignment);
        }
        // The number each page will carry, after the list's own columns.
        InsertColumn(kColumnCount, QStringLiteral("ノンブル"), 70, LVCFMT_RIGHT);
        // A width the person gives a column is theirs from then on.
        connect(header(), &QHeaderView::sectionResized, this, [this] {
            if (!m_fitting)
                m_fitColumns = false;
        });
        m_initialised = true;
    }
    OnUpdate(nullptr, 0, nullptr);
}

void CFoliotagView::OnUpdate(CView*, long, void*)
{
    // Rows are rebuilt, so selection and focus go; the scroll position stays where it was.
    const int scroll = verticalScrollBar()->value();
    const int across = horizontalScrollBar()->value();
    std::vector<ListItem> items;
    const std::vector<PageForecast> forecasts = ForecastPages(m_document, WithPreflight::Yes);
    items.reserve(forecasts.size());
    for (const PageForecast& forecast : forecasts) {
        const PageRow& row = forecast.row;
        ListItem item;
        // A page the run numbers whose numbers a print shop would refuse.
        item.image = row.icon == RowIconReady && !forecast.preflight.empty() ? kPreflightIcon : row.icon;
        item.texts.reserve(kColumnCount);
        for (const std::string& cell : row.cells)
            item.texts.push_back(QString::fromStdString(cell));
        item.texts.push_back(NumberText(forecast));
        items.push_back(std::move(item));
    }
    SetItems(std::move(items));
    if (m_fitColumns)
        FitColumnsToContent();
    verticalScrollBar()->setValue(scroll);
    horizontalScrollBar()->setValue(across);
}

void CFoliotagView::FitColumnsToContent()
{
    // The path column shows the file's name whole and gives way in its middle past this.
    constexpr int kWidestPath = 420;
    const QFontMetrics cells = fontMetrics();
    const QFontMetrics headings = header()->fontMetrics();
    m_fitting = true;
    for (int column = 0; column < GetColumnCount(); ++column) {
        if (column == 0)
            continue; // the icon's column
        // Never narrower than the list's own width for the column: a comment typed later has room.
        const ListColumn& info = Model().Columns()[static_cast<std::size_t>(column)];
        int width = std::max(info.width, headings.horizontalAdvance(info.header) + 3 * kCellInset);
        for (int row = 0; row < GetItemCount(); ++row)
            width = std::max(width, cells.horizontalAdvance(GetItemText(row, column)) + 2 * kCellInset + 2);
        if (column == kSourcePathColumn)
            width = std::min(width, std::max(kWidestPath, GetColumnWidth(column)));
        header()->resizeSection(column, width);
    }
    m_fitting = false;
    m_fitColumns = true;
}

void CFoliotagView::OnDocumentChanged()
{
    if (!m_initialised)
        return;
    // An edit anywhere (a dialog, another window, undo) leaves the person where they were.
    const int row = FindFirstSelectedRow();
    OnUpdate(nullptr, 0, nullptr);
    if (row >= 0 && row < GetItemCount())
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

QString CFoliotagView::CellText(const QFontMetrics& metrics, int row, int column, int width, bool* shortened) const
{
    if (column != kSourcePathColumn)
        return CListViewEx::CellText(metrics, row, column, width, shortened);
    const QString path = GetItemText(row, column);
    const QString shown = ElidePathMiddle(metrics, path, width - 2 * kCellInset);
    if (shortened)
        *shortened = shown != path;
    return shown;
}

QString CFoliotagView::CellToolTip(int row, int column) const
{
    if (column == 0 || column == kSourcePathColumn || column == kColumnCount) {
        // Why a page's file is copied without its number, and what the preflight found, in the
        // list's words.
        const auto index = static_cast<std::size_t>(row);
        QStringList tip;
        if (const QString text = GetItemText(row, column); !text.isEmpty())
            tip << text;
        if (row >= 0 && index < m_document.m_pageCount) {
            const PageForecast forecast = ForecastPage(m_document, row, WithPreflight::Yes);
            if (!forecast.row.processable && !m_document.m_pages[index]->m_sourcePath.empty())
                tip << QString::fromStdString(RejectionReason(forecast.row, "\n"));
            for (const PreflightWarning& warning : forecast.preflight)
                tip << QStringLiteral("注意: ") + QString::fromStdString(warning.text);
        }
        if (column == 0 && tip.isEmpty())
            return CListViewEx::CellToolTip(row, column);
        return tip.join(QStringLiteral("\n"));
    }
    return CListViewEx::CellToolTip(row, column);
}

int CFoliotagView::FindFirstSelectedRow() const
{
    const int count = GetItemCount();
    for (int row = 0; row < count; ++row)
        if (GetItemState(row, LVIS_SELECTED))
            return row;
    return -1;
}

QString CFoliotagView::PlanTitle() const
{
    return m_title ? m_title() : QString::fromStdString(m_document.GetTitle());
}

QPrinter& CFoliotagView::Printer()
{
    if (m_printer)
        return *m_printer;
    if (!m_ownPrinter)
        m_ownPrinter = MakePlanPrinter();
    return *m_ownPrinter;
}
