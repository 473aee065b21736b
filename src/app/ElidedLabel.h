// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// A one-line label whose text, when too wide, is cut in the middle with "…" so that both ends
// of a path stay visible; the whole text is its tool tip. text() is always the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent);
    void SetFullText(const QString& text);
    // What the label shows at its present width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
