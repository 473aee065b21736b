// SPDX-License-Identifier: MIT
#include "plan/CFoliotagDoc.h"

void CFoliotagDoc::AnalysePage(int) {}
