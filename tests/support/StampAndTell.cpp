// SPDX-License-Identifier: MIT
#include "support/StampAndTell.h"

#include "framework/Host.h"
#include "numbering/Stamp.h"
#include "plan/CFoliotagDoc.h"

// Stamps the copy through StampFile and shows each message it returns in the host's message box,
// in the order returned.
void StampNumber(CFoliotagDoc& doc, int row, const std::string& copyPath)
{
    for (const auto& message : StampFile(doc, row, copyPath))
        doc.GetHost().MessageBox(message);
}
