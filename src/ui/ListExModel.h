// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

// Item state bits as the list keeps them; selection and focus come from the view.
enum ListItemState : unsigned {
    LVIS_FOCUSED = 0x0001,
    LVIS_SELECTED = 0x0002,
    LVIS_CUT = 0x0004,
    LVIS_DROPHILITED = 0x0008,
    LVIS_OVERLAYMASK = 0x0F00,
    LVIS_STATEIMAGEMASK = 0xF000,
};

// Column formats.
enum ListColumnFormat : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };

// One row: its image in the small image list, the state bits other than selection and focus,
// and one text per column (sub-item 0 is the label).
struct ListItem {
    int image = 0;
    unsigned state = 0;
    std::vector<QString> texts;
};

struct ListColumn {
    QString header;
    int width = 0;
    int format = LVCFMT_LEFT;
};

// The rows and columns behind CListViewEx.
class ListExModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void InsertColumn(int index, ListColumn column);
    const std::vector<ListColumn>& Columns() const { return m_columns; }
    void SetColumnWidth(int index, int width);

    // Replaces every row at once.
    void SetItems(std::vector<ListItem> items);
    const std::vector<ListItem>& Items() const { return m_items; }
    void SetItemText(int row, int column, const QString& text);
    void SetItemImage(int row, int image);
    void SetItemStateBits(int row, unsigned state, unsigned mask);

    void SetRowHeight(int height) { m_rowHeight = height; }

private:
    std::vector<ListColumn> m_columns;
    std::vector<ListItem> m_items;
    int m_rowHeight = 18;
};
