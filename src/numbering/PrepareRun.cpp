// SPDX-License-Identifier: MIT
#include "numbering/Run.h"

#include "plan/RowRule.h"

// Brings the plan's rows up to date by handing doc to RefreshRows.
void PrepareRun(CFoliotagDoc& doc)
{
    RefreshRows(doc);
}
