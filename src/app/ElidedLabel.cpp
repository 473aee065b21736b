// SPDX-License-Identifier: MIT
#include "app/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

// Keeps the whole text in the QLabel and cuts it afresh at each paint, so a resize needs no stored
// short form; text and tool tip are set together through SetFullText.
ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    SetFullText(text);
}

void ElidedLabel::SetFullText(const QString& text)
{
    setText(text);
    setToolTip(text);
}

QString ElidedLabel::ShownText() const
{
    const int room = contentsRect().width() - 2 * margin() - 2 * indent() - 2;
    // On a very narrow label the subtraction goes below zero, so the width is held at 0.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(room, 0));
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin() + 1, margin(), -margin() - 1, -margin());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(room, static_cast<int>(alignment()) | Qt::TextSingleLine, ShownText());
}
