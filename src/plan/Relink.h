// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

class CFoliotagDoc;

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

// Every page with a file that is not there, in page order, with what the folder holds of its
// name. The folder is searched through all its subfolders; links to folders are not followed.
std::vector<MovedSource> FindMovedSources(const CFoliotagDoc& doc, const std::string& folder);

// Sets each page that found exactly one file to that file, as assigning it would (stored the
// plan's way, analysed); the plan is marked changed when any was. Returns how many.
std::size_t RelinkMovedSources(CFoliotagDoc& doc, const std::vector<MovedSource>& moved);

// What became of each page, in the list's words: "ページ 2: OLD → NEW", "ページ 3: NAME は FOLDER
// の下に 2 つあります：A、B", "ページ 4: NAME は FOLDER の下に見つかりません".
std::vector<std::string> RelinkReport(const std::vector<MovedSource>& moved, const std::string& folder);
