// SPDX-License-Identifier: MIT
#include "numbering/DesktopRun.h"

#include "framework/FileLock.h"
#include "framework/Format.h"
#include "framework/Host.h"
#include "framework/PageMessage.h"
#include "framework/ShownText.h"
#include "numbering/Run.h"
#include "numbering/RunDialogs.h"
#include "numbering/RunJobs.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanPaths.h"

#include <cstddef>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

void RunNumbering(CFoliotagDoc& doc)
{
    Host& host = doc.GetHost();
    // A Windows folder that no mapping covers is no folder here: the dialog offers another, and
    // the person learns why. The "c:" of every new plan is no choice anyone made, and passes.
    if (doc.m_outputFolder != "c:")
        if (const std::string note = OutputFolderNote(doc.m_outputFolder); !note.empty())
            host.MessageBox(note);
    CRunDlg dialog;
    dialog.m_folder = RunDialogFolder(doc);
    dialog.m_prefix = doc.m_filePrefix;
    if (host.DoModal(dialog) != IDOK)
        return;
    // The plan changes only when the folder or the prefix does; a run alone leaves it as it was.
    const bool changed = doc.m_outputFolder != dialog.m_folder || doc.m_filePrefix != dialog.m_prefix;
    doc.m_outputFolder = dialog.m_folder;
    doc.m_filePrefix = dialog.m_prefix;
    if (changed)
        doc.SetModifiedFlag(true);
    NumberAllPages(doc);
}

std::size_t ExistingOutputs(const CFoliotagDoc& doc)
{
    std::size_t count = 0;
    for (const int row : RowsWithSourceFile(doc)) {
        struct stat st {};
        count += ::lstat(OutputPath(doc, row).c_str(), &st) == 0 ? 1 : 0;
    }
    return count;
}

bool MayReplaceOutputs(CFoliotagDoc& doc)
{
    if (doc.m_replaceOutputsWithoutAsking)
        return true;
    const std::size_t existing = ExistingOutputs(doc);
    if (existing == 0)
        return true;
    const std::string question =
        StringPrintf("出力先フォルダには、このプランが書き出すファイルがすでに %zu 個あります。置き換えますか？\n"
                     " 出力先フォルダ＝%s\n「いいえ」を選ぶと何も書き込みません。",
                     existing, ShownText(doc.m_outputFolder).c_str());
    bool dontAskAgain = false;
    if (!doc.GetHost().AskYesNoOrStopAsking(question, dontAskAgain))
        return false;
    doc.m_replaceOutputsWithoutAsking = dontAskAgain;
    return true;
}

RunSummary NumberAllPages(CFoliotagDoc& doc)
{
    Host& host = doc.GetHost();
    RunSummary summary;
    if (const auto refusals = PrepareRun(doc); !refusals.empty()) {
        for (const PageOutcome& refusal : refusals)
            for (const auto& text : refusal.messages)
                host.MessageBox(text);
        summary.end = RunEnd::Refused;
        summary.refused = refusals.size();
        host.InformOutcome(RunSummaryText(summary), false);
        return summary;
    }
    if (!MayReplaceOutputs(doc)) {
        summary.end = RunEnd::Cancelled;
        return summary;
    }
    CProgressDlg progress;
    progress.m_total = static_cast<int>(RowsWithSourceFile(doc).size());
    // Every message of the run, for the list at its end: at once unless the person wants a box a
    // page, or asked for the list in one of them.
    std::vector<PageMessage> messages;
    bool together = !host.BoxPerPageMessage();
    std::stop_source stop;
    RunControl control;
    control.stop = stop.get_token();
    control.progress = [&](const RunProgress& step) {
        // The reports wait while the person reads a page's message (the workers go on with the
        // pages after it), and a キャンセル pressed meanwhile stops the pages not yet begun.
        host.OnScreen([&] {
            const PageOutcome& page = step.page;
            progress.m_position = static_cast<int>(step.done);
            progress.m_sourceText = page.source;
            progress.m_destinationText = page.destination;
            host.UpdateModeless(progress);
            for (const auto& text : page.messages) {
                PageMessage message{page.row + 1, page.source, text, page.reason};
                if (!together)
                    together = host.RunMessageBox(message) == MessageAnswer::ShowRestTogether;
                messages.push_back(std::move(message));
            }
        });
    };
    {
        // The run's waits for files other programs hold end together, as the command line's do.
        const LockWaitBudget lockWaits(kDefaultLockWaitBudget);
        host.RunBeside(progress, stop, [&] { summary = NumberPages(doc, DefaultRunJobs(), control); });
    }
    if (together && !messages.empty())
        host.ShowMessageList(messages);
    host.InformOutcome(RunSummaryText(summary), summary.failed == 0 && summary.end != RunEnd::Refused);
    return summary;
}

std::string RunSummaryText(const RunSummary& summary)
{
    std::string text;
    switch (summary.end) {
    case RunEnd::Finished:
        text = summary.failed == 0 ? "実行が終わりました。" : "実行が終わりました。失敗したページがあります。";
        break;
    case RunEnd::Cancelled:
        text = "実行をキャンセルしました。出力済みのページはそのまま残し、書き込み中だったページは出力していません。";
        break;
    case RunEnd::Refused:
        return StringPrintf("何も書き込まずに実行を中止しました（出力先が重なるページ＝%zu）。", summary.refused);
    }
    if (summary.firstNotWritten >= 0)
        text += StringPrintf("\n 書き込まなかった最初のページ＝%d（%s）", summary.firstNotWritten + 1,
                             ShownText(summary.firstNotWrittenOutput).c_str());
    text += StringPrintf("\n ノンブルを入れたページ＝%zu\n そのままコピーしたページ＝%zu\n 失敗したページ＝%zu\n"
                         " キャンセルしたページ＝%zu",
                         summary.numbered, summary.copiedUnnumbered, summary.failed, summary.cancelled);
    return text;
}
