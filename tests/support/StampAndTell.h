// SPDX-License-Identifier: MIT
#pragma once

#include <string>

class CFoliotagDoc;

// Page index row's number drawn into its copy at copyPath, each message of the stamp shown
// through the plan's host, as a front end shows them.
void StampNumber(CFoliotagDoc& doc, int row, const std::string& copyPath);
