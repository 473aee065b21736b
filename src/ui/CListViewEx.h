// SPDX-License-Identifier: MIT
#pragma once

#include "ui/ListExModel.h"

#include <QColor>
#include <QPixmap>
#include <QTreeView>

#include <vector>

class QFontMetrics;

// A report list whose rows the program paints: the whole row is highlighted when selected and
// the highlight reaches the viewport's right edge even where the columns end earlier; the focus
// rectangle surrounds that area; every cell text is shortened with "..." when its column is
// too narrow. It also tells which column a point falls in. It knows nothing of page plans.
// Coordinates are the viewport's (the client area below the header).
class CListViewEx : public QTreeView {
    Q_OBJECT
public:
    enum ImageListKind { LVSIL_SMALL = 1, LVSIL_STATE = 2 };
    enum ItemRectKind { LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL };

    explicit CListViewEx(QWidget* parent = nullptr);
    // Runs PreCreateWindow once; call it after construction, before the list is shown.
    void Create();

    int InsertColumn(int index, const QString& header, int width, int format);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    int GetColumnFormat(int column) const;

    // The list does not own the pictures' meaning; an empty list means none.
    void SetImageList(std::vector<QPixmap> images, ImageListKind kind);

    void DeleteAllItems();
    void SetItems(std::vector<ListItem> items);
    int GetItemCount() const;
    QString GetItemText(int row, int column) const;
    int GetItemImage(int row) const;
    unsigned GetItemState(int row, unsigned mask) const;
    // Selection and focus go to the view's selection (without scrolling); the other bits are kept
    // with the item.
    void SetItemState(int row, unsigned state, unsigned mask);
    QRect GetItemRect(int row, ItemRectKind kind) const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // The control's own hit test: the row under the point, or -1.
    int HitTest(const QPoint& point) const;

    // The row whose bounds hold the point, with the column under it (0 when none); a point on
    // the border between two columns belongs to the left one. -1 right of the last column or
    // below the last row.
    int HitTestColumn(const QPoint& point, int* column = nullptr) const;

    // The text itself when it fits width less margin, else its longest head (at least one
    // character, cut on a character boundary) followed by "...". shortened tells which.
    static QString FitTextToWidth(const QFontMetrics& metrics, const QString& text, int width, int margin,
                                  bool* shortened = nullptr);

    void InvalidateFocusAndSelection();

    // The text drawn in a sub-item's cell of the given width; shortened tells whether it was cut.
    virtual QString CellText(const QFontMetrics& metrics, int row, int column, int width, bool* shortened) const;
    // The tool tip of a cell: its whole text when the cell shows it cut, else none.
    virtual QString CellToolTip(int row, int column) const;

    void SetTextBkColor(const QColor& color);
    void SetBkColor(const QColor& color);
    void SetShowSelectionAlways(bool on) { m_showSelectionAlways = on; }
    bool ShowSelectionAlways() const { return m_showSelectionAlways; }

    bool m_fullRowMode = false;
    bool m_extendToClientWidth = true;
    int m_clientWidth = 0;
    int m_stateIconWidth = 0;
    QColor m_textBkColor;
    QColor m_bkColor;

    static constexpr int kLabelMargin = 4;
    static constexpr int kLabelInset = 2;
    static constexpr int kCellMargin = 12;
    static constexpr int kCellInset = 6;
    static constexpr int kIconSize = 16;

protected:
    // Creation: report type, rows drawn by the program.
    virtual void PreCreateWindow();
    // Paints one row.
    virtual void DrawItem(QPainter& painter, int row, const QRect& itemRect) const;

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    ListExModel& Model() const { return *m_model; }

private:
    QRect RowArea(int row) const;
    void WidenRepaint(const QRegion& region);

    ListExModel* m_model;
    std::vector<QPixmap> m_smallImages;
    std::vector<QPixmap> m_stateImages;
    bool m_showSelectionAlways = false;
    bool m_created = false;
};
