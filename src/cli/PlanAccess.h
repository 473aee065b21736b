// SPDX-License-Identifier: MIT
#pragma once

#include "framework/FileLock.h"
#include "framework/PathMapping.h"

#include <memory>
#include <string>
#include <vector>

class CFoliotagDoc;
class Host;

// The plan at path, opened as the application opens it (every page re-analysed, its Windows
// paths found through mappings); throws CliExit(kExitBadInput) with one line naming the file
// when it is missing, a folder, unreadable, cut short or not a plan.
std::unique_ptr<CFoliotagDoc> LoadPlan(Host& host, const std::string& path, const std::vector<PathMapping>& mappings);

// The plan at path opened for a change: its lock is taken first (waiting for another program's
// change to end, FileLock) and held until SavePlan, so that no change is lost between the read
// and the save. Throws CliExit(kExitBadInput) as LoadPlan does, and when the wait runs out.
std::unique_ptr<CFoliotagDoc> LoadPlanToChange(Host& host, const std::string& path,
                                               const std::vector<PathMapping>& mappings);

// The plan's lock, or CliExit(kExitBadInput) naming the file when the wait runs out.
FileLock LockPlan(const std::string& path);

// Writes doc to path atomically; throws CliExit(kExitBadInput) naming the file (and, for text
// that Shift-JIS cannot hold, the page and field) when it fails, the old file left as it was.
void SavePlan(CFoliotagDoc& doc, const std::string& path);

// The 0-based row of a 1-based page number; throws CliExit(kExitBadInput) naming the plan
// when it has no such page.
int RowOfPage(const CFoliotagDoc& doc, const std::string& planPath, long long page);

// The full path of path as a plan stores it: a relative path is taken from the current
// folder, and "." and ".." parts are resolved by name.
std::string AbsolutePath(const std::string& path);
