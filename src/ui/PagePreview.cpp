// SPDX-License-Identifier: MIT
#include "ui/PagePreview.h"

#include "plan/CFoliotagDoc.h"

void ShowPagePreview(CFoliotagDoc&, int, QWidget*) {}
