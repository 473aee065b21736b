// SPDX-License-Identifier: MIT
// The document's Run: the dialog, then every page copied and numbered with the progress shown
// and each message told. They are the plan's own operations, but they call into the numbering,
// which sits above the plan, so they are defined here.
#include "framework/Host.h"
#include "framework/PageMessage.h"
#include "framework/PrivateFile.h"
#include "numbering/PageCopy.h"
#include "numbering/Run.h"
#include "numbering/RunDialogs.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanPaths.h"
#include "plan/RowRule.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

void CFoliotagDoc::RunNumbering()
{
    // A Windows folder that no mapping covers is no folder here: the dialog offers another, and
    // the person learns why. The "c:" of every new plan is no choice anyone made, and passes.
    if (m_outputFolder != "c:")
        if (const std::string note = OutputFolderNote(m_outputFolder); !note.empty())
            GetHost().MessageBox(note);
    CRunDlg dialog;
    dialog.m_folder = RunDialogFolder(*this);
    dialog.m_prefix = m_filePrefix;
    if (GetHost().DoModal(dialog) != IDOK)
        return;
    m_outputFolder = dialog.m_folder;
    m_filePrefix = dialog.m_prefix;
    NumberAllPages();
    SetModifiedFlag(true);
}

void CFoliotagDoc::NumberAllPages()
{
    Host& host = GetHost();
    if (const auto clashes = SourceClashes(*this); !clashes.empty()) {
        for (const auto& clash : clashes)
            host.MessageBox(clash.second);
        return;
    }
    RemoveStalePrivateFiles(FolderOfPath(OutputPath(*this, 0)), kRunTemporaryStem);
    CProgressDlg progress;
    for (std::uint32_t i = 0; i < m_pageCount && i < kMaxPages; ++i)
        progress.m_total += HasSourceFile(*this, static_cast<int>(i)) ? 1 : 0;
    host.CreateModeless(progress);
    // Every message of the run, for the list at its end once the person asked for one.
    std::vector<PageMessage> messages;
    bool together = false;
    for (std::uint32_t i = 0; i < m_pageCount && i < kMaxPages; ++i) {
        const int row = static_cast<int>(i);
        if (!HasSourceFile(*this, row))
            continue;
        const PageRecord& page = *m_pages[i];
        const std::string destination = OutputPath(*this, row);
        ++progress.m_position;
        progress.m_sourceText = page.m_sourcePath;
        progress.m_destinationText = destination;
        host.UpdateModeless(progress);
        const PageOutcome outcome = NumberPage(*this, row);
        for (const auto& text : outcome.messages) {
            PageMessage message{row + 1, page.m_sourcePath, text, {}};
            // A page copied without its number because the list refused it says why.
            if (outcome.result == PageResult::CopiedUnnumbered)
                message.reason = RejectionReason(DescribeRow(row, page, m_numbering.m_formats));
            if (!together)
                together = host.RunMessageBox(message) == MessageAnswer::ShowRestTogether;
            messages.push_back(std::move(message));
        }
    }
    host.DestroyModeless(progress);
    if (together)
        host.ShowMessageList(messages);
}
