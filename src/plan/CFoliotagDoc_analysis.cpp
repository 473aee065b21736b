// SPDX-License-Identifier: MIT
#include "eps/AnalyseEps.h"
#include "plan/CFoliotagDoc.h"

void CFoliotagDoc::AnalysePage(int row)
{
    PageRecord& page = *m_pages[static_cast<std::size_t>(row)];
    if (page.m_sourcePath.empty())
        return;
    AnalyseEpsFile(page.m_sourcePath, page);
}
