// SPDX-License-Identifier: MIT
#include "ui/CListViewEx.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QToolTip>

#include <algorithm>

namespace {
// Pixels between the state image's strip and the row icon. The label starts where the icon ends,
// so a change here moves both.
constexpr int kIconIndent = 2;
const QString kDots = QStringLiteral("...");
} // namespace

CListViewEx::CListViewEx(QWidget* parent) : QTreeView(parent), m_model(new ListExModel(this))
{
    m_textBkColor = palette().color(QPalette::Active, QPalette::Base);
    m_bkColor = m_textBkColor;
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    // Every row has the height of the first, which GetCountPerPage relies on when it divides by
    // row 0's height alone.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setDragEnabled(false);
    setAcceptDrops(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSectionsClickable(true);
    header()->setHighlightSections(false);
    header()->setMinimumSectionSize(0);
    // The taller of text and icon decides: a 15-pixel font asks for 19, and the icon size plus 2
    // wins when it is larger.
    const int rowHeight = std::max(fontMetrics().height() + 4, kIconSize + 2);
    m_model->SetRowHeight(rowHeight);
    // Drawing and hit testing take widths from the header, so each resize, by drag or by
    // resizeSection, is passed on to the model to keep its columns in step.
    connect(header(), &QHeaderView::sectionResized, this,
            [this](int index, int, int width) { m_model->SetColumnWidth(index, width); });
}

// Separate from the constructor because PreCreateWindow is virtual, and a base constructor would
// not reach a derived override. The flag is set before the hook runs, so a second or nested call
// returns at once.
void CListViewEx::Create()
{
    if (m_created)
        return;
    m_created = true;
    PreCreateWindow();
}

// An override has to call this one as well: the focus handlers and WidenRepaint test m_fullRowMode
// before they repaint anything.
void CListViewEx::PreCreateWindow()
{
    // Whatever type was asked for, the list is a report whose rows the program draws.
    m_fullRowMode = true;
}

int CListViewEx::InsertColumn(int index, const QString& headerText, int width, int format)
{
    // An index out of range moves to the nearest end: with three columns, 10 becomes 3 and -1
    // becomes 0. The return value is the place really used.
    index = std::clamp(index, 0, GetColumnCount());
    m_model->InsertColumn(index, {headerText, width, format});
    // Comes after the model's insert, since the header has no section to size until the column
    // exists.
    header()->resizeSection(index, width);
    return index;
}

int CListViewEx::GetColumnCount() const
{
    return m_model->columnCount();
}

int CListViewEx::GetColumnWidth(int column) const
{
    return column >= 0 && column < GetColumnCount() ? header()->sectionSize(column) : 0;
}

int CListViewEx::GetColumnFormat(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_model->Columns()[static_cast<std::size_t>(column)].format
                                                    : LVCFMT_LEFT;
}

void CListViewEx::SetImageList(std::vector<QPixmap> images, ImageListKind kind)
{
    if (kind == LVSIL_STATE) {
        m_stateImages = std::move(images);
        // The first image's width stands for all of them and pushes icon and label to the right in
        // GetItemRect. An empty list takes that space away again.
        m_stateIconWidth = m_stateImages.empty() ? 0 : m_stateImages.front().width();
    } else {
        m_smallImages = std::move(images);
    }
    viewport()->update();
}

void CListViewEx::DeleteAllItems()
{
    m_model->SetItems({});
}

void CListViewEx::SetItems(std::vector<ListItem> items)
{
    m_model->SetItems(std::move(items));
}

int CListViewEx::GetItemCount() const
{
    return m_model->rowCount();
}

QString CListViewEx::GetItemText(int row, int column) const
{
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

int CListViewEx::GetItemImage(int row) const
{
    return row >= 0 && row < GetItemCount() ? m_model->Items()[static_cast<std::size_t>(row)].image : -1;
}

unsigned CListViewEx::GetItemState(int row, unsigned mask) const
{
    if (row < 0 || row >= GetItemCount())
        return 0;
    // Selection and focus live in Qt's selection model, so the item's stored copies of those two
    // bits are dropped and worked out afresh. The other bits come from the item as stored.
    unsigned state = m_model->Items()[static_cast<std::size_t>(row)].state & ~(LVIS_SELECTED | LVIS_FOCUSED);
    if (selectionModel()->isRowSelected(row, QModelIndex()))
        state |= LVIS_SELECTED;
    if (currentIndex().isValid() && currentIndex().row() == row)
        state |= LVIS_FOCUSED;
    return state & mask;
}

// The mask picks the bits to change and state gives their new values. With state LVIS_SELECTED and
// both bits in the mask, the row is selected and loses the focus if it had it; with LVIS_SELECTED
// alone in the mask, the focus stays as it is.
void CListViewEx::SetItemState(int row, unsigned state, unsigned mask)
{
    if (row < 0 || row >= GetItemCount())
        return;
    const QModelIndex index = m_model->index(row, 0);
    // Moving the focus must not scroll the list.
    const bool scroll = hasAutoScroll();
    setAutoScroll(false);
    if (mask & LVIS_FOCUSED) {
        if (state & LVIS_FOCUSED)
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        else if (currentIndex().row() == row)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    if (mask & LVIS_SELECTED) {
        // Selecting through the selection model bypasses the view's single selection mode, so
        // ClearAndSelect is what drops the row selected before.
        const auto flags =
            (state & LVIS_SELECTED) ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Deselect;
        selectionModel()->select(index, flags | QItemSelectionModel::Rows);
    }
    setAutoScroll(scroll);
    // The remaining bits, such as the drop highlight or the cut mark, mean nothing to Qt and are
    // kept by the model.
    const unsigned kept = mask & ~(LVIS_SELECTED | LVIS_FOCUSED);
    if (kept)
        m_model->SetItemStateBits(row, state, kept);
    viewport()->update(RowArea(row));
}

QRect CListViewEx::GetItemRect(int row, ItemRectKind kind) const
{
    if (row < 0 || row >= GetItemCount())
        return {};
    const QRect cell = visualRect(m_model->index(row, 0));
    // Negative once the list is scrolled sideways. visualRect gives only the row's vertical extent
    // here; the width is that of all columns together.
    const int left = header()->sectionViewportPosition(0);
    const QRect bounds(left, cell.top(), header()->length(), cell.height());
    const int firstRight = left + GetColumnWidth(0);
    const int iconLeft = left + m_stateIconWidth + kIconIndent;
    switch (kind) {
    case LVIR_BOUNDS:
        return bounds;
    case LVIR_ICON:
        return QRect(iconLeft, cell.top(), kIconSize, cell.height());
    case LVIR_LABEL: {
        // In a first column narrower than the icon the label starts at the column's right edge and
        // is empty, rather than reaching into the next column.
        const int labelLeft = std::min(iconLeft + kIconSize, firstRight);
        return QRect(QPoint(labelLeft, cell.top()), QPoint(firstRight - 1, cell.bottom()));
    }
    }
    return bounds;
}

int CListViewEx::GetTopIndex() const
{
    if (GetItemCount() == 0)
        return 0;
    const QModelIndex top = indexAt(QPoint(0, 0));
    // The fallback serves when no cell lies under the corner. It reads the scroll bar as a row
    // number, which holds while vertical scrolling goes item by item.
    return top.isValid() ? top.row() : verticalScrollBar()->value();
}

int CListViewEx::GetCountPerPage() const
{
    // An empty list has no row hint and falls back to the font height; the floor of 1 keeps the
    // division valid. Only whole rows count: 100 pixels with 19-pixel rows give 5.
    const int height = std::max(1, sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height());
    return viewport()->height() / height;
}

int CListViewEx::HitTest(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
}

int CListViewEx::HitTestColumn(const QPoint& point, int* column) const
{
    if (column)
        *column = 0;
    const int first = GetTopIndex();
    // The loop includes this row, so one partly visible below the whole ones can be hit too: from
    // row 0 with 5 per page, rows 0 to 5 are tried. At the end of the list it equals the item
    // count, which the range check skips.
    const int last = std::min(first + GetCountPerPage(), GetItemCount());
    const int columns = header()->count();
    for (int row = first; row <= last; ++row) {
        if (row < 0 || row >= GetItemCount())
            continue;
        const QRect bounds = GetItemRect(row, LVIR_BOUNDS);
        if (!bounds.contains(point))
            continue;
        // Adding up widths in index order matches the screen only because the sections cannot be
        // moved.
        int x = bounds.left();
        for (int c = 0; c < columns; ++c) {
            const int width = GetColumnWidth(c);
            if (x <= point.x() && point.x() <= x + width) {
                if (column)
                    *column = c;
                return row;
            }
            x += width;
        }
    }
    return -1;
}

// Tries cuts from the longest down and takes the first that fits with dots and margin. With
// 10-pixel letters, 12-pixel dots, margin 4 and width 50, "abcdef" needs 64; four letters need 56,
// three need 46, so the result is "abc...".
QString CListViewEx::FitTextToWidth(const QFontMetrics& metrics, const QString& text, int width, int margin,
                                    bool* shortened)
{
    if (shortened)
        *shortened = false;
    if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= width)
        return text;
    if (shortened)
        *shortened = true;
    const int dots = metrics.horizontalAdvance(kDots);
    // Cut only where a character ends, so no half of a character is left before the dots.
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The end of the text is left out as a cut, since the whole text is already known not to fit.
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        ends.push_back(at);
    // This value lasts only for a text of one character, which is kept whole and still gets the
    // dots.
    qsizetype keep = ends.empty() ? text.size() : ends.front();
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
        // Set before the test, so when nothing fits the loop ends on the shortest cut: at least
        // one character stays, even if it overruns the width.
        keep = *it;
        if (metrics.horizontalAdvance(text.left(*it)) + dots + margin <= width)
            break;
    }
    return text.left(keep) + kDots;
}

void CListViewEx::SetTextBkColor(const QColor& color)
{
    m_textBkColor = color;
    viewport()->update();
}

// This colour is used only to tint the icons of cut items; the rows themselves are filled with the
// text background.
void CListViewEx::SetBkColor(const QColor& color)
{
    m_bkColor = color;
    viewport()->update();
}

// The part of a row that carries the highlight: from the label on, leaving the icon out, and to
// the viewport's edge when that is asked for. QRect's right edge is inclusive, so columns ending
// at 299 in a 400-pixel viewport are extended to 399. A row out of range gives a null rectangle.
QRect CListViewEx::RowArea(int row) const
{
    QRect area = GetItemRect(row, LVIR_BOUNDS);
    if (area.isNull())
        return area;
    area.setLeft(GetItemRect(row, LVIR_LABEL).left());
    if (m_extendToClientWidth && area.right() + 1 < m_clientWidth)
        area.setRight(m_clientWidth - 1);
    return area;
}

// Replaces Qt's own row painting, so delegates and the style option have no part in how a row
// looks.
void CListViewEx::drawRow(QPainter* painter, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int row = index.row();
    DrawItem(*painter, row, GetItemRect(row, LVIR_BOUNDS));
}

void CListViewEx::DrawItem(QPainter& painter, int row, const QRect& itemRect) const
{
    const bool focus = hasFocus();
    const ListItem& item = m_model->Items()[static_cast<std::size_t>(row)];
    const unsigned state = GetItemState(row, 0xFFFF);
    // Without the focus a selected row looks plain unless selection is set to show always. A drop
    // highlight shows in either case.
    const bool selected = ((focus || m_showSelectionAlways) && (state & LVIS_SELECTED)) || (state & LVIS_DROPHILITED);
    const QPalette& colours = palette();
    const QColor highlight = colours.color(QPalette::Active, QPalette::Highlight);

    const QRect area = RowArea(row);
    painter.save();
    if (selected) {
        painter.fillRect(area, highlight);
        painter.setPen(colours.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        painter.fillRect(area, m_textBkColor);
        painter.setPen(colours.color(QPalette::Active, QPalette::Text));
    }

    // A cut item's icon is blended with the background. A selected one keeps its colours: the
    // icon stands left of the highlight, and its colour is what the row says.
    const bool blend = (state & LVIS_CUT) != 0;
    const QColor blendColour = m_bkColor;
    auto drawImage = [&](const QPixmap& image, const QPoint& at) {
        painter.drawPixmap(at, image);
        if (blend) {
            QPixmap tint(image.size());
            tint.fill(Qt::transparent);
            QPainter tinter(&tint);
            tinter.drawPixmap(0, 0, image);
            // SourceIn keeps the icon's own transparency, so the colour lands only where the icon
            // has pixels. Drawn at half opacity over the icon, it mixes the two evenly.
            tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tinter.fillRect(tint.rect(), blendColour);
            tinter.end();
            painter.setOpacity(0.5);
            painter.drawPixmap(at, tint);
            painter.setOpacity(1.0);
        }
    };
    // Image numbers in the state bits count from 1, with 0 for none: 0x2000 gives 2 and so the
    // second state image.
    const unsigned stateImage = (state & LVIS_STATEIMAGEMASK) >> 12;
    if (stateImage != 0 && stateImage - 1 < m_stateImages.size())
        painter.drawPixmap(itemRect.topLeft(), m_stateImages[stateImage - 1]);
    if (!m_smallImages.empty()) {
        const QRect icon = GetItemRect(row, LVIR_ICON);
        const QPoint at(icon.left(), icon.top() + (icon.height() - kIconSize) / 2);
        if (item.image >= 0 && static_cast<std::size_t>(item.image) < m_smallImages.size())
            drawImage(m_smallImages[static_cast<std::size_t>(item.image)].scaled(kIconSize, kIconSize), at);
        // Also counted from 1, but the overlay is taken from the small images: 0x0300 picks the
        // third.
        const unsigned overlay = (state & LVIS_OVERLAYMASK) >> 8;
        if (overlay != 0 && overlay - 1 < m_smallImages.size())
            drawImage(m_smallImages[overlay - 1].scaled(kIconSize, kIconSize), at);
    }

    const QFontMetrics metrics = painter.fontMetrics();
    constexpr int flags = Qt::TextSingleLine | Qt::TextDontClip | Qt::AlignVCenter;
    QRect label = GetItemRect(row, LVIR_LABEL);
    label.setRight(label.right() - m_stateIconWidth);
    const QString labelText =
        FitTextToWidth(metrics, item.texts.empty() ? QString() : item.texts[0], label.width(), kLabelMargin);
    painter.drawText(label.adjusted(kLabelInset, 0, -kLabelInset, 0), flags | Qt::AlignLeft, labelText);

    int left = label.right() + 1;
    for (int column = 1; column < GetColumnCount(); ++column) {
        const int width = GetColumnWidth(column);
        const QRect cell(left, itemRect.top(), width, itemRect.height());
        left += width;
        // Each item needs a text for every column after the first, as the index is not checked;
        // only the label's may be missing.
        if (item.texts[static_cast<std::size_t>(column)].isEmpty())
            continue;
        bool shortened = false;
        const QString shown = CellText(metrics, row, column, width, &shortened);
        // A shortened text is drawn from the left whatever the column's format.
        Qt::Alignment align = Qt::AlignLeft;
        if (!shortened) {
            const int format = GetColumnFormat(column);
            align = format == LVCFMT_RIGHT    ? Qt::AlignRight
                    : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                              : Qt::AlignLeft;
        }
        painter.drawText(cell.adjusted(kCellInset, 0, -kCellInset, 0), flags | align, shown);
    }

    if ((state & LVIS_FOCUSED) && focus) {
        QPen pen(painter.pen().color(), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // One pixel less each way, because drawRect with a one-pixel pen reaches a pixel past the
        // rectangle's width and height.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

QString CListViewEx::CellText(const QFontMetrics& metrics, int row, int column, int width, bool* shortened) const
{
    return FitTextToWidth(metrics, GetItemText(row, column), width, kCellMargin, shortened);
}

// Asks CellText, the same virtual call that drawing uses, so a tip appears just when the cell's
// text is cut. The first column has none.
QString CListViewEx::CellToolTip(int row, int column) const
{
    if (column < 1)
        return {};
    bool shortened = false;
    CellText(fontMetrics(), row, column, GetColumnWidth(column), &shortened);
    return shortened ? GetItemText(row, column) : QString();
}

void CListViewEx::WidenRepaint(const QRegion& region)
{
    // Every repaint also covers the strip between the end of the columns and the right edge, where
    // selected rows carry their highlight.
    if (!m_extendToClientWidth || !m_fullRowMode || GetItemCount() == 0)
        return;
    const QRect bounds = GetItemRect(0, LVIR_BOUNDS);
    const int rowsRight = bounds.right() + 1;
    if (rowsRight >= m_clientWidth)
        return;
    QRect box = region.boundingRect();
    box.setLeft(std::min(box.left(), rowsRight - 1));
    box.setRight(m_clientWidth - 1);
    // Asks for more only when the box holds something this paint does not cover. Without the test
    // every paint would queue another without end; the repaint of the box itself finds nothing
    // left over and stops there.
    if (!QRegion(box).subtracted(region).isEmpty())
        viewport()->update(box);
}

bool CListViewEx::viewportEvent(QEvent* event)
{
    // Set before the base class handles the resize, so anything drawn meanwhile uses the new
    // width.
    if (event->type() == QEvent::Resize)
        m_clientWidth = viewport()->width();
    // update() only queues, so the added strip is painted by a later event and not by this one.
    if (event->type() == QEvent::Paint)
        WidenRepaint(static_cast<QPaintEvent*>(event)->region());
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        int column = 0;
        const int row = HitTestColumn(help->pos(), &column);
        const QString tip = row >= 0 ? CellToolTip(row, column) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Reporting the event as handled keeps Qt from looking up a tip of its own.
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void CListViewEx::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // Read again after the base class, whose layout may show or hide a scroll bar and so change
    // the viewport's width.
    m_clientWidth = viewport()->width();
}

void CListViewEx::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    if (m_fullRowMode)
        InvalidateFocusAndSelection();
}

void CListViewEx::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    if (m_fullRowMode)
        InvalidateFocusAndSelection();
}

// Covers what depends on having the focus: the dotted frame of the current row and, unless
// selection shows always, the highlight of the selected rows. It repaints at once instead of
// queueing.
void CListViewEx::InvalidateFocusAndSelection()
{
    QRegion region;
    if (currentIndex().isValid())
        region += RowArea(currentIndex().row());
    if (!m_showSelectionAlways)
        for (const QModelIndex& index : selectionModel()->selectedRows())
            region += RowArea(index.row());
    if (!region.isEmpty())
        viewport()->repaint(region);
}

void CListViewEx::keyPressEvent(QKeyEvent* event)
{
    // The list copies nothing by itself: copying is a command of the program's.
    if (event->matches(QKeySequence::Copy)) {
        // An ignored key goes on to the parent widget, whereas the base class would put the
        // current cell's text on the clipboard.
        event->ignore();
        return;
    }
    QTreeView::keyPressEvent(event);
}
