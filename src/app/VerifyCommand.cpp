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

#include <algorithm>
#include <string>
#include <vector>

// Checks the pages' output in a chosen folder and shows the verdicts in a list. VerifyPages hands
// each verdict to a callback that counts it, stores a message and an ok flag at the same index,
// and moves the progress bar. Afterwards both lists are reordered together, so the list's trouble
// filter still matches its rows.
void VerifyOutputFolder(const CFoliotagDoc& document, Host& host, QWidget* parent)
{
    std::string folder = RunDialogFolder(document);
    if (!host.BrowseForFolder("検証する出力フォルダを指定して下さい", folder))
        return;

    int total = 0;
    // Pages without a source file do not count towards the end of the bar.
    for (std::uint32_t i = 0; i < document.m_pageCount && i < CFoliotagDoc::kMaxPages; ++i)
        total += HasSourceFile(document, static_cast<int>(i)) ? 1 : 0;
    QProgressDialog progress(QStringLiteral("出力を検証中…"), QString(), 0, total, parent);
    progress.setObjectName(QStringLiteral("verifyProgress"));
    progress.setWindowTitle(QtHost::AppName());
    progress.setWindowModality(Qt::WindowModal);
    // Milliseconds: a check expected to end sooner shows no progress window.
    progress.setMinimumDuration(500);

    // The verdict's word in its column, what it means in the reason's.
    std::vector<PageMessage> verdicts;
    std::vector<bool> ok;
    VerdictCounts counts{};
    VerifyPages(document, folder, UsableCpus(), [&](const PageVerdict& verdict) {
        ++counts[static_cast<std::size_t>(verdict.verdict)];
        const std::string label = VerdictLabel(verdict.verdict);
        std::string reason = VerdictText(verdict);
        // The label has a column of its own, so "Label: text" is cut to "text"; the 2 covers the
        // colon and the space.
        if (reason.starts_with(label + ": "))
            reason.erase(0, label.size() + 2);
        verdicts.push_back({verdict.row + 1, verdict.output, label, reason});
        ok.push_back(verdict.verdict == Verdict::Ok);
        progress.setValue(static_cast<int>(verdicts.size()));
        // Lets the progress window repaint without letting a click or key start another command in
        // the middle of the check.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    progress.close();

    // The pages that need the person come first, each group in page order.
    std::vector<std::size_t> order(verdicts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The indexes are sorted, not the messages, so ok can still be read by original position.
    // Flags ok, bad, ok, bad give the order 1, 3, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&ok](std::size_t a, std::size_t b) { return !ok[a] && ok[b]; });
    std::vector<PageMessage> sorted;
    std::vector<bool> sortedOk;
    for (const std::size_t i : order) {
        // This empties the entries of verdicts, which are not read again.
        sorted.push_back(std::move(verdicts[i]));
        sortedOk.push_back(ok[i]);
    }

    MessageListDialog list(std::move(sorted), parent);
    list.setObjectName(QStringLiteral("verdictList"));
    list.setWindowTitle(QStringLiteral("検証"));
    list.SetMessageTitle(QStringLiteral("判定"));
    list.OfferTroubleFilter(sortedOk, QStringLiteral("問題のあるページだけ表示(&O)"));
    list.SetHeading(QFile::decodeName(QByteArray::fromStdString(folder)) + QStringLiteral(": ") +
                    QString::fromStdString(VerdictSummaryText(counts)));
    ExecModal(list);
}
