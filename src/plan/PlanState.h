// SPDX-License-Identifier: MIT
#pragma once

#include "eps/PageRecord.h"
#include "framework/Cp932.h"
#include "plan/CFoliotagDoc.h"
#include "settings/NumberingSettings.h"

#include <cstdint>
#include <string>
#include <vector>

// What an edit of the plan can change, held apart from the plan: its pages as they were read
// (the analysis included, so going back reads no file), the numbering settings, the output
// folder and prefix, and what the plan file kept for a later version. The path mappings and
// the document's file and flags are not part of it.
struct PlanState {
    std::vector<PageRecord> pages;
    NumberingSettings numbering;
    std::string filePrefix;
    std::string outputFolder;
    TextAsRead outputFolderAsRead;
    TextAsRead filePrefixAsRead;
    TextAsRead faceNameAsRead;
    PlanOptionsKept optionsKept;
};

PlanState TakePlanState(const CFoliotagDoc& doc);

// The plan as state holds it, then its change signal (SetModifiedFlag).
void RestorePlanState(CFoliotagDoc& doc, const PlanState& state);
