// SPDX-License-Identifier: MIT
#include "eps/AnalyseEps.h"
#include "plan/CFoliotagDoc.h"

void CFoliotagDoc::AnalysePage(int row)
{
    PageRecord& page = *m_pages[static_cast<std::size_t>(row)];
    if (page.m_sourcePath.empty())
        return;
    // A path that names no file here is never opened as if it were a name of this system.
    if (!page.m_pathNote.empty()) {
        page.ResetAnalysis();
        return;
    }
    AnalyseEpsFile(page.m_sourcePath, page);
}
