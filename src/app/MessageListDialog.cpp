// SPDX-License-Identifier: MIT
#include "app/MessageListDialog.h"

#include "app/QtHost.h"
#include "app/Remembered.h"
#include "framework/AtomicFile.h"
#include "framework/CException.h"
#include "ui/ModalRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Shows the messages of a run as a read-only table and gives them out as text. The constructor
// takes the messages over and fills one row for each in the same order, so a row number is also an
// index into m_messages. The table is only a view: a new heading, a new column title or hidden
// rows leave m_messages as it was, and copying and saving both make their text from it with
// PageMessagesText.
MessageListDialog::MessageListDialog(std::vector<PageMessage> messages, QWidget* parent)
    : QDialog(parent), m_messages(std::move(messages)), m_heading(nullptr), m_table(new QTableWidget(this)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("messageList"));
    setWindowTitle(QStringLiteral("実行中のメッセージ"));
    QVBoxLayout* layout = m_layout;
    m_heading = new QLabel(QStringLiteral("%1 件のメッセージがありました。").arg(m_messages.size()), this);
    m_heading->setObjectName(QStringLiteral("messageCount"));
    layout->addWidget(m_heading);

    m_table->setObjectName(QStringLiteral("messageTable"));
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("ページ"), QStringLiteral("ファイル"), QStringLiteral("メッセージ"), QStringLiteral("理由")});
    // setItem fills only cells that exist, so the rows are made before the loop.
    m_table->setRowCount(static_cast<int>(m_messages.size()));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setVisible(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    for (int row = 0; row < static_cast<int>(m_messages.size()); ++row) {
        const PageMessage& message = m_messages[static_cast<std::size_t>(row)];
        QString text = QString::fromStdString(message.text);
        // The cell shows the message on one line while the tool tip keeps its breaks: "a\nb" reads
        // "a b" in the cell.
        const QString full = text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QStringList cells{QString::number(message.page), QString::fromStdString(message.file), text,
                                QString::fromStdString(message.reason)};
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(column == 2 ? full : cells[column]);
            if (column == 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns the item from here on.
            m_table->setItem(row, column, item);
        }
    }
    // The reason column takes whatever width the first three leave.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->resizeColumnToContents(0);
    m_table->setColumnWidth(1, 260);
    m_table->setColumnWidth(2, 420);
    layout->addWidget(m_table, 1);

    auto* buttons = new QDialogButtonBox(this);
    // Buttons with ActionRole do not make the box emit accepted, so copying and saving leave the
    // dialog open; only the AcceptRole button below closes it.
    QPushButton* copy = buttons->addButton(QStringLiteral("コピー(&C)"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyMessages"));
    QPushButton* save = buttons->addButton(QStringLiteral("保存(&S)..."), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("saveMessages"));
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("closeMessages"));
    close->setDefault(true);
    // Enter closes the list, also after a copy or a save.
    copy->setAutoDefault(false);
    save->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &MessageListDialog::CopyToClipboard);
    connect(save, &QPushButton::clicked, this, &MessageListDialog::SaveAs);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(1000, 420);
}

void MessageListDialog::SetHeading(const QString& text)
{
    m_heading->setText(text);
}

void MessageListDialog::SetMessageTitle(const QString& title)
{
    m_table->horizontalHeaderItem(2)->setText(title);
    // Fits the column to its header and cells, in place of the fixed 420 pixels from the
    // constructor.
    m_table->resizeColumnToContents(2);
}

void MessageListDialog::OfferTroubleFilter(const std::vector<bool>& ok, const QString& label)
{
    auto* only = new QCheckBox(label, this);
    only->setObjectName(QStringLiteral("onlyTrouble"));
    // Place 1 is between the heading at 0 and the table.
    m_layout->insertWidget(1, only);
    // The flags are captured by copy, because the box can be toggled long after the caller's
    // vector has gone.
    connect(only, &QCheckBox::toggled, this, [this, ok](bool on) {
        // Rows beyond the end of ok are left alone and stay visible. With three rows and ok =
        // {true, false}, ticking the box hides row 0 only; unticking it shows row 0 again.
        for (int row = 0; row < m_table->rowCount() && row < static_cast<int>(ok.size()); ++row)
            m_table->setRowHidden(row, on && ok[static_cast<std::size_t>(row)]);
    });
}

bool MessageListDialog::Shown(int row) const
{
    return !m_table->isRowHidden(row);
}

QString MessageListDialog::ListText() const
{
    // Made from the messages and not from the table, so rows hidden by the check box are in the
    // text too.
    return QString::fromStdString(PageMessagesText(m_messages));
}

void MessageListDialog::CopyToClipboard() const
{
    QApplication::clipboard()->setText(ListText());
}

bool MessageListDialog::SaveAs()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("saveMessagesDialog"));
    dialog.setWindowTitle(QStringLiteral("名前を付けて保存"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("テキスト ﾌｧｲﾙ (*.txt)"), QStringLiteral("すべてのﾌｧｲﾙ (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    PrepareFileDialog(dialog, QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("messages.txt"));
    const int result = ExecModal(dialog);
    // Called after a cancel as well, before the result is looked at.
    RememberFileDialog(dialog, QStringLiteral("txt"));
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The writer takes the path as bytes in the encoding of the file system, not as a QString.
    const std::string path = QFile::encodeName(QDir::cleanPath(dialog.selectedFiles().front())).toStdString();
    try {
        WriteFileAtomically(path, PageMessagesText(m_messages));
    } catch (const CException& error) {
        // The failure is told here and not passed on, so the list stays open and can be saved
        // somewhere else.
        QMessageBox box(QMessageBox::Warning, QtHost::AppName(), QString::fromStdString(error.Text()), QMessageBox::Ok,
                        this);
        box.setObjectName(QStringLiteral("messageBox"));
        ExecModal(box);
        return false;
    }
    return true;
}
