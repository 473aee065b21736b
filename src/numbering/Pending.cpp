// SPDX-License-Identifier: MIT
#include "plan/CFoliotagDoc.h"

// Each of these members has an empty body, so calling one changes nothing.
void CFoliotagDoc::StampNumber(int, std::string) {}
void CFoliotagDoc::RunNumbering() {}
void CFoliotagDoc::NumberAllPages() {}
void CFoliotagDoc::EditPlacement() {}
void CFoliotagDoc::EditFont() {}
