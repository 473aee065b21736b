// SPDX-License-Identifier: MIT
#include "support/StampAndTell.h"

#include "framework/Host.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"

// Stamps the copy at copyPath through StampPage, then passes the returned messages to the
// document's host in order.
void StampNumber(CFoliotagDoc& doc, int row, const std::string& copyPath)
{
    for (const auto& message : StampPage(RequestFor(doc, row, StampAtPath{}, copyPath)).messages)
        doc.GetHost().MessageBox(message);
}
