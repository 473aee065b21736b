// SPDX-License-Identifier: MIT
#include "plan/PlanState.h"

#include <memory>

// Copies the editable part of a plan out and puts it back. Pages are copied by value, so later
// edits of the plan do not reach the state. Both functions must name the same fields, or an edit
// to the one left out would survive going back.
PlanState TakePlanState(const CFoliotagDoc& doc)
{
    PlanState state;
    state.pages.reserve(doc.m_pageCount);
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i)
        state.pages.push_back(*doc.m_pages[i]);
    state.numbering = doc.m_numbering;
    state.filePrefix = doc.m_filePrefix;
    state.outputFolder = doc.m_outputFolder;
    state.outputFolderAsRead = doc.m_outputFolderAsRead;
    state.filePrefixAsRead = doc.m_filePrefixAsRead;
    state.faceNameAsRead = doc.m_faceNameAsRead;
    state.optionsKept = doc.m_optionsKept;
    return state;
}

void RestorePlanState(CFoliotagDoc& doc, const PlanState& state)
{
    const auto count = static_cast<std::uint32_t>(state.pages.size());
    // Runs over every slot, not just the saved pages: with 3 saved and 5 in the plan, slots 0 to 2
    // are overwritten and 3 and 4 emptied.
    for (std::uint32_t i = 0; i < CFoliotagDoc::kMaxPages; ++i) {
        // A page's record stays where it was: only its values go back.
        if (i < count && doc.m_pages[i])
            *doc.m_pages[i] = state.pages[i];
        else if (i < count)
            doc.m_pages[i] = std::make_unique<PageRecord>(state.pages[i]);
        else
            doc.m_pages[i].reset();
    }
    doc.m_pageCount = count;
    doc.m_numbering = state.numbering;
    doc.m_filePrefix = state.filePrefix;
    doc.m_outputFolder = state.outputFolder;
    doc.m_outputFolderAsRead = state.outputFolderAsRead;
    doc.m_filePrefixAsRead = state.filePrefixAsRead;
    doc.m_faceNameAsRead = state.faceNameAsRead;
    doc.m_optionsKept = state.optionsKept;
    // Comes last, when pages, count and settings agree again.
    doc.SetModifiedFlag(true);
}
