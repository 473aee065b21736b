// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

class CFoliotagDoc;
enum class EditResult;

// Source files that moved, found again by name under a folder.

// A page whose file is not where the plan says: a path that names no file here (PageRecord's
// note) or no file at its path. found holds the files under the folder whose name is the page's
// file name but for letter case and CP932 twins, in byte order: one is the file to take, none
// or several leave the page as it is.
struct MovedSource {
    int row = 0;
    std::string path; // the page's path as it is now
    std::string name; // its file name
    std::vector<std::string> found;
};

// Every page with a file that is not there, in page order, nothing found yet.
std::vector<MovedSource> MissingSources(const CFoliotagDoc& doc);

// The same with what the folder holds of each name. The folder is searched through all its
// subfolders; links to folders are not followed.
std::vector<MovedSource> FindMovedSources(const CFoliotagDoc& doc, const std::string& folder);

// Sets each page that found exactly one file to that file, as assigning it would (stored the
// plan's way, analysed); the plan is marked changed when any was. Returns how many.
std::size_t RelinkMovedSources(CFoliotagDoc& doc, const std::vector<MovedSource>& moved);

// 編集 → リンクの再設定…: asks for the folder to search (starting at the plan's own), sets what it
// finds and tells what became of each missing page in one message; says so when no page is
// missing, without asking. Changed when a page was set.
EditResult RelinkMissingSources(CFoliotagDoc& doc);

// What became of each page, in the list's words: "ページ 2: OLD → NEW", "ページ 3: NAME は FOLDER
// の下に 2 つあります：A、B", "ページ 4: NAME は FOLDER の下に見つかりません".
std::vector<std::string> RelinkReport(const std::vector<MovedSource>& moved, const std::string& folder);
