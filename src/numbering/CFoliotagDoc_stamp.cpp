// SPDX-License-Identifier: MIT
// The document's stamp of one page's copy, each message told. A plan operation that calls into
// the numbering, which sits above the plan, so it is defined here.
#include "framework/Host.h"
#include "numbering/Stamp.h"
#include "plan/CFoliotagDoc.h"

#include <string>

void CFoliotagDoc::StampNumber(int row, std::string copyPath)
{
    for (const auto& message : StampFile(*this, row, copyPath))
        GetHost().MessageBox(message);
}
