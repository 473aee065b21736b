// SPDX-License-Identifier: MIT
#include "app/VerifyCommand.h"

#include "app/MessageListDialog.h"
#include "app/QtHost.h"
#include "framework/Host.h"
#include "framework/PageMessage.h"
#include "framework/UsableCpus.h"
#include "numbering/Run.h"
#include "numbering/RunDialogs.h"
#include "numbering/Verify.h"
#include "plan/CFoliotagDoc.h"
#include "ui/ModalRunner.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>

#include <string>
#include <vector>

// Asks for a folder, then runs VerifyPages over it with a callback that tallies each verdict,
// stores it as a list row and moves the progress bar. Once the check returns, the bar closes and
// the rows move into a modal list headed by the folder and the summary of the counts. Cancelling
// the folder choice ends the command before anything is checked.
void VerifyOutputFolder(const CFoliotagDoc& document, Host& host, QWidget* parent)
{
    std::string folder = RunDialogFolder(document);
    if (!host.BrowseForFolder("検証する出力フォルダを指定して下さい", folder))
        return;

    // The bar's maximum leaves out rows without a source file: 10 pages of which 3 have none give
    // 7.
    int total = 0;
    for (std::uint32_t i = 0; i < document.m_pageCount && i < CFoliotagDoc::kMaxPages; ++i)
        total += HasSourceFile(document, static_cast<int>(i)) ? 1 : 0;
    // The null QString leaves the dialog without a cancel button.
    QProgressDialog progress(QStringLiteral("出力を検証中…"), QString(), 0, total, parent);
    progress.setObjectName(QStringLiteral("verifyProgress"));
    progress.setWindowTitle(QtHost::AppName());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);

    std::vector<PageMessage> verdicts;
    VerdictCounts counts{};
    VerifyPages(document, folder, UsableCpus(), [&](const PageVerdict& verdict) {
        ++counts[static_cast<std::size_t>(verdict.verdict)];
        verdicts.push_back({verdict.row + 1, verdict.output, VerdictText(verdict), {}});
        progress.setValue(static_cast<int>(verdicts.size()));
        // Lets the bar repaint while the check runs, but holds back clicks and keys, so no other
        // command can start inside the callback.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    progress.close();

    MessageListDialog list(std::move(verdicts), parent);
    list.setObjectName(QStringLiteral("verdictList"));
    list.setWindowTitle(QStringLiteral("検証"));
    list.SetHeading(QFile::decodeName(QByteArray::fromStdString(folder)) + QStringLiteral(": ") +
                    QString::fromStdString(VerdictSummaryText(counts)));
    ExecModal(list);
}
