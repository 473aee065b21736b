// SPDX-License-Identifier: MIT
#include "plan/CFoliotagDoc.h"

CFoliotagDoc::CFoliotagDoc(Host& host) : CDocument(host), m_filePrefix("P"), m_outputFolder("c:")
{
    LoadSettings("");
}

CFoliotagDoc::~CFoliotagDoc()
{
    for (auto& slot : m_pages)
        slot.reset();
    m_pageCount = 0;
}
