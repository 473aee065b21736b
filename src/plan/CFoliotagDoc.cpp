// SPDX-License-Identifier: MIT
#include "plan/CFoliotagDoc.h"

// "c:" is the output folder a new plan has always carried and writes into its file, so plans stay
// byte for byte what other copies of the program write; the run refuses it as no folder here.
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
