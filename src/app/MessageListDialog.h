// SPDX-License-Identifier: MIT
#pragma once

#include "framework/PageMessage.h"

#include <QDialog>

#include <vector>

class QLabel;
class QTableWidget;

// The messages of a run shown together at its end: one row per message (page, file, message,
// reason), the whole list copied to the clipboard or saved as a text file.
class MessageListDialog : public QDialog {
    Q_OBJECT
public:
    MessageListDialog(std::vector<PageMessage> messages, QWidget* parent);

    const QTableWidget& Table() const { return *m_table; }
    // The line above the list, instead of the count of messages.
    void SetHeading(const QString& text);
    // The third column's header, instead of メッセージ; the column fits its texts whole.
    void SetMessageTitle(const QString& title);
    // A check box above the list that shows only the rows whose ok is false.
    void OfferTroubleFilter(const std::vector<bool>& ok, const QString& label);
    // Whether the list's row is shown.
    bool Shown(int row) const;
    // The list as it is copied and saved.
    QString ListText() const;
    void CopyToClipboard() const;
    // Asks for a file and writes the list into it; false when cancelled or the write failed.
    bool SaveAs();

private:
    std::vector<PageMessage> m_messages;
    QLabel* m_heading;
    QTableWidget* m_table;
    class QVBoxLayout* m_layout;
};
