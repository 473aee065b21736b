// SPDX-License-Identifier: MIT
#include "app/FitToText.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Widens a laid-out dialog just enough for its texts to fit. FitControlsToText first records each
// control's place and the width TextWidthNeeded asks for, then derives one scale factor from the
// tightest control, and only at the end moves the widgets. Heights and vertical positions are not
// scaled.
int WidestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// A working copy of one control's geometry: the passes compare and change rect, and the widget
// itself moves only in the last loop.
struct Placed {
    QWidget* widget;
    QRect rect;
    int needed;
};

} // namespace

int TextWidthNeeded(const QWidget& control)
{
    const QFontMetrics metrics = control.fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->text().isEmpty())
            return 0;
        const int frame = label->frameWidth();
        // A framed label with no indent of its own indents its text by half an "x".
        const int indent = label->indent() >= 0 ? label->indent()
                           : frame > 0          ? metrics.horizontalAdvance(QLatin1Char('x')) / 2
                                                : 0;
        return WidestLine(metrics, label->text()) + 2 * (frame + label->margin()) + indent;
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        if (button->text().isEmpty())
            return 0;
        QString shown = button->text();
        // Drops the mnemonic marks, which take no width: "&Save" is measured as "Save", and "A &&
        // B" as "A & B", since only the second "&" of a pair matches.
        shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        QStyleOptionButton option;
        option.initFrom(button);
        const QStyle* style = button->style();
        return WidestLine(metrics, shown) + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&control))
        return combo->count() > 0 ? combo->sizeHint().width() : 0;
    return 0;
}

void FitControlsToText(QDialog& dialog, int marginPixels)
{
    std::vector<Placed> controls;
    for (QObject* child : dialog.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Only direct children carrying a controlId property take part; other children keep their
        // geometry.
        if (widget && widget->property("controlId").isValid())
            controls.push_back({widget, widget->geometry(), TextWidthNeeded(*widget)});
    }
    const int width = dialog.width();
    const int gap = std::max(1, marginPixels / 3);

    // The free space right of each control decides how much the whole layout must widen.
    double scale = 1.0;
    for (const Placed& control : controls) {
        const QRect& r = control.rect;
        if (control.needed <= r.width())
            continue;
        // Text may reach the right margin, or the control's own right edge where that already lies
        // beyond the margin.
        int limit = std::max(width - marginPixels, r.left() + r.width());
        for (const Placed& other : controls) {
            const QRect& o = other.rect;
            // Only controls sharing some pixel row can be in the way; of these, the nearest one
            // starting at or past the right edge, with one pixel of tolerance, sets the limit.
            const bool beside = o.top() <= r.bottom() && o.bottom() >= r.top();
            if (&other != &control && beside && o.left() >= r.left() + r.width() - 1)
                limit = std::min(limit, o.left() - gap);
        }
        // At least 1, as the room is the divisor below: 120 pixels needed in a room of 100 give a
        // scale of 1.2.
        const int room = std::max(1, limit - r.left());
        scale = std::max(scale, static_cast<double>(control.needed) / room);
    }

    if (scale > 1.0) {
        const auto widen = [scale](int pixels) { return static_cast<int>(std::ceil(pixels * scale)); };
        for (Placed& control : controls) {
            const QRect& r = control.rect;
            // The width is the difference of two widened edges, so controls that touched still
            // touch: at scale 1.5, left 10 and width 15 become left 15 and width 23, ending at 38,
            // where a neighbour from 25 also lands.
            control.rect = QRect(widen(r.left()), r.top(), widen(r.left() + r.width()) - widen(r.left()), r.height());
        }
        dialog.setFixedSize(widen(width), dialog.height());
    }

    for (Placed& control : controls) {
        QRect r = control.rect;
        if (control.needed > r.width())
            r.setWidth(control.needed);
        if (auto* label = qobject_cast<QLabel*>(control.widget); label && !label->text().isEmpty()) {
            const int line = label->fontMetrics().height() + 2 * (label->frameWidth() + label->margin());
            if (r.height() < line)
                r.setHeight(line);
        }
        control.widget->setGeometry(r);
    }
}
