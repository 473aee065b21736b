// SPDX-License-Identifier: MIT
#include "ui/ListExModel.h"

#include <QSize>

#include <algorithm>

// Holds the rows and columns of a flat table and tells the attached views about edits to cells and
// rows. SetItems and InsertColumn together keep one text per column in each row, and SetItemText
// relies on that when it indexes without a size check. The setters for single cells, rows and
// widths ignore an index out of range, while InsertColumn clamps it.
int ListExModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children; the same test in columnCount keeps the
    // table flat.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int ListExModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ListExModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const ListItem& item = m_items[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return column < item.texts.size() ? item.texts[column] : QString();
    case Qt::SizeHintRole:
        return QSize(m_columns[column].width, m_rowHeight);
    default:
        return {};
    }
}

QVariant ListExModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const ListColumn& column = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return column.header;
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal = column.format == LVCFMT_RIGHT    ? Qt::AlignRight
                                         : column.format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                                          : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    return {};
}

void ListExModel::InsertColumn(int index, ListColumn column)
{
    // With four columns, an index of 9 becomes 4 and appends, and -1 becomes 0.
    index = std::clamp(index, 0, columnCount());
    beginInsertColumns({}, index, index);
    m_columns.insert(m_columns.begin() + index, std::move(column));
    // Each row gets an empty text at the same place, so the texts after it stay under their own
    // columns.
    for (ListItem& item : m_items)
        if (item.texts.size() >= static_cast<std::size_t>(index))
            item.texts.insert(item.texts.begin() + index, QString());
    endInsertColumns();
}

void ListExModel::SetColumnWidth(int index, int width)
{
    if (index >= 0 && index < columnCount())
        m_columns[static_cast<std::size_t>(index)].width = width;
}

void ListExModel::SetItems(std::vector<ListItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    // Missing texts become empty and surplus ones are cut, all before the reset ends and views
    // read the rows again.
    for (ListItem& item : m_items)
        item.texts.resize(m_columns.size());
    endResetModel();
}

void ListExModel::SetItemText(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    m_items[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)] = text;
    emit dataChanged(index(row, column), index(row, column));
}

void ListExModel::SetItemImage(int row, int image)
{
    if (row < 0 || row >= rowCount())
        return;
    m_items[static_cast<std::size_t>(row)].image = image;
    emit dataChanged(index(row, 0), index(row, 0));
}

void ListExModel::SetItemStateBits(int row, unsigned state, unsigned mask)
{
    if (row < 0 || row >= rowCount())
        return;
    unsigned& bits = m_items[static_cast<std::size_t>(row)].state;
    // Only bits inside mask change: 0x1004 with state 0x2000 and mask 0xF000 becomes 0x2004, so
    // the 0x0004 bit survives.
    bits = (bits & ~mask) | (state & mask);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}
