// SPDX-License-Identifier: MIT
#include "numbering/DesktopRun.h"

#include "framework/Host.h"
#include "framework/PageMessage.h"
#include "framework/UsableCpus.h"
#include "numbering/Run.h"
#include "numbering/RunDialogs.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanPaths.h"

#include <string>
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
    doc.m_outputFolder = dialog.m_folder;
    doc.m_filePrefix = dialog.m_prefix;
    NumberAllPages(doc);
    doc.SetModifiedFlag(true);
}

void NumberAllPages(CFoliotagDoc& doc)
{
    Host& host = doc.GetHost();
    if (const auto refusals = PrepareRun(doc); !refusals.empty()) {
        for (const PageOutcome& refusal : refusals)
            for (const auto& text : refusal.messages)
                host.MessageBox(text);
        return;
    }
    CProgressDlg progress;
    progress.m_total = static_cast<int>(RowsWithSourceFile(doc).size());
    // Every message of the run, for the list at its end once the person asked for one.
    std::vector<PageMessage> messages;
    bool together = false;
    RunControl control;
    control.progress = [&](const RunProgress& step) {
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
    };
    host.CreateModeless(progress);
    NumberPages(doc, UsableCpus(), control);
    host.DestroyModeless(progress);
    if (together)
        host.ShowMessageList(messages);
}
