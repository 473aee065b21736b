// SPDX-License-Identifier: MIT
#pragma once

#include "settings/NumberingSettings.h"
#include "ui/PagePicture.h"

#include <QDialog>

#include <map>
#include <utility>

class CFoliotagDoc;
class QAbstractButton;
class QLabel;
class QWidget;

// The spreads of a plan of pageCount pages: spread 0 holds page index 0 alone, spread k the
// indexes 2k - 1 and 2k (the last spread of an even plan holds one page).
int SpreadCount(int pageCount);
// The page indexes shown on the left and on the right of spread (-1: that side is empty).
std::pair<int, int> SpreadSides(int spread, int pageCount, Binding binding);
// The spread that shows page index row.
int SpreadOf(int row);

// Two facing pages as Run will write them, each with its number's region at full size below
// it, the hidden gutter number's beside it. The binding is a toggle that sets the plan's binding
// (and marks the plan changed); the arrow keys turn the pages in reading order (Page Down /
// Page Up also), Home and End go to the first and last spread.
class SpreadPreviewDialog : public QDialog {
    Q_OBJECT
public:
    SpreadPreviewDialog(CFoliotagDoc& document, int row, QWidget* parent);

    int Spread() const { return m_spread; }
    Binding GetBinding() const { return m_binding; }
    std::pair<int, int> Sides() const;
    void ShowSpread(int spread);
    void SetBinding(Binding binding);
    // The picture of page index row, made when first shown.
    const PagePicture& Picture(int row);
    // The caption under one side: the page and the number stamped on it.
    QString SideCaption(bool left) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Refresh();
    void Turn(int step);

    CFoliotagDoc& m_document;
    int m_pageCount;
    int m_spread = 0;
    Binding m_binding = Binding::Right;
    std::map<int, PagePicture> m_pictures;
    QAbstractButton* m_rightBound;
    QAbstractButton* m_leftBound;
    QLabel* m_position;
    QWidget* m_sides[2];
};

void ShowSpreadPreview(CFoliotagDoc& document, int row, QWidget* parent);
