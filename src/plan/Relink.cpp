// SPDX-License-Identifier: MIT
#include "plan/Relink.h"

#include "framework/Host.h"
#include "framework/WindowsPath.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanPaths.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Gives the last part of a Windows or Linux path. A Windows path of one part has no file name and
// gives an empty string, as does a path that ends in a slash; a path without any slash is itself
// the name.
std::string FileNameOf(const std::string& path)
{
    if (const auto parts = WindowsParts(path))
        return parts->size() > 1 ? parts->back() : std::string();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A page with a note names no file here, so its path is not even tried; otherwise stat must
// succeed on it.
bool IsThere(const PageRecord& page)
{
    struct stat st {};
    return page.m_pathNote.empty() && ::stat(page.m_sourcePath.c_str(), &st) == 0;
}

} // namespace

std::vector<MovedSource> MissingSources(const CFoliotagDoc& doc)
{
    std::vector<MovedSource> moved;
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i) {
        const PageRecord& page = *doc.m_pages[i];
        if (!page.m_sourcePath.empty() && !IsThere(page))
            moved.push_back({static_cast<int>(i), page.m_sourcePath, FileNameOf(page.m_sourcePath), {}});
    }
    return moved;
}

std::vector<MovedSource> FindMovedSources(const CFoliotagDoc& doc, const std::string& folder)
{
    std::vector<MovedSource> moved = MissingSources(doc);
    // The names looked for, as they compare, and the pages that look for each.
    std::map<std::string, std::vector<std::size_t>> wanted;
    // Several pages may use one file, so each name keeps a list of indexes into moved. Names in
    // the plan and names on disk must go through the same two conversions, or equal names would
    // miss each other.
    for (std::size_t k = 0; k < moved.size(); ++k)
        if (!moved[k].name.empty())
            wanted[UpperCaseName(ReadBackForm(moved[k].name))].push_back(k);
    // Spares the walk through the folder when there is no name to look for.
    if (wanted.empty())
        return moved;
    std::error_code error;
    // The error_code forms keep the walk from throwing: a folder that cannot be opened, or an
    // error on the way, ends the loop with what was found so far.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        // Separate from the walk's error, so that one entry whose type cannot be read is passed
        // over without ending the search.
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        const auto match = wanted.find(UpperCaseName(ReadBackForm(it->path().filename().string())));
        if (match == wanted.end())
            continue;
        for (std::size_t k : match->second)
            moved[k].found.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting gives the report the same order each time.
    for (MovedSource& source : moved)
        std::sort(source.found.begin(), source.found.end());
    return moved;
}

std::size_t RelinkMovedSources(CFoliotagDoc& doc, const std::vector<MovedSource>& moved)
{
    // The plan's form is that of its paths before any is changed here.
    std::vector<bool> windowsPlan;
    // Asked for every row in advance. Suppose two pages have Windows paths and the first is found
    // where no mapping leads: it is then stored as a Linux path, and asking only now for the
    // second would answer false.
    for (const MovedSource& source : moved)
        windowsPlan.push_back(StoresWindowsPaths(doc, source.row, 1));
    std::vector<int> relinkedRows;
    for (std::size_t k = 0; k < moved.size(); ++k) {
        const MovedSource& source = moved[k];
        // None or several leave the page untouched; RelinkReport tells both cases apart from the
        // same list.
        if (source.found.size() != 1)
            continue;
        PageRecord& page = *doc.m_pages[static_cast<std::size_t>(source.row)];
        page.m_sourcePath = source.found.front();
        // Needs the new path already set in the page, and replaces the old bytes, which belong to
        // the file that moved.
        page.m_sourcePathAsRead = StoredFormOfNewPath(doc.m_pathMappings, windowsPlan[k], page.m_sourcePath);
        // A note left from the old path would make IsThere count the page as missing still.
        page.m_pathNote.clear();
        relinkedRows.push_back(source.row);
    }
    doc.AnalysePages(relinkedRows);
    if (!relinkedRows.empty())
        doc.SetModifiedFlag(true);
    return relinkedRows.size();
}

// Can run after the relinking, since each entry holds its own copy of the old path.
std::vector<std::string> RelinkReport(const std::vector<MovedSource>& moved, const std::string& folder)
{
    std::vector<std::string> lines;
    for (const MovedSource& source : moved) {
        const std::string page = "ページ " + std::to_string(source.row + 1) + ": ";
        if (source.found.size() == 1) {
            lines.push_back(page + source.path + " → " + source.found.front());
        } else if (source.found.empty()) {
            lines.push_back(page + source.name + " は " + folder + " の下に見つかりません");
        } else {
            std::string names;
            for (const std::string& found : source.found)
                names += (names.empty() ? "" : "、") + found;
            lines.push_back(page + source.name + " は " + folder + " の下に " + std::to_string(source.found.size()) +
                            " つあります：" + names);
        }
    }
    return lines;
}

EditResult RelinkMissingSources(CFoliotagDoc& doc)
{
    Host& host = doc.GetHost();
    if (MissingSources(doc).empty()) {
        host.Inform("見つからない元ファイルはありません。");
        return EditResult::Cancelled;
    }
    const std::string& plan = doc.GetPathName();
    const auto slash = plan.rfind('/');
    // The search starts in the plan's own folder: "/home/u/a" gives "/home/u". For "/a" the slash
    // is at 0, and the max keeps one character, so the folder is "/" and not empty. A plan without
    // a slash in its name gives an empty start.
    std::string folder = slash == std::string::npos ? std::string() : plan.substr(0, std::max<std::size_t>(slash, 1));
    if (!host.BrowseForFolder("元ファイルを探すフォルダを指定して下さい", folder))
        return EditResult::Cancelled;
    const std::vector<MovedSource> moved = FindMovedSources(doc, folder);
    const std::size_t relinked = RelinkMovedSources(doc, moved);
    std::string message;
    for (const std::string& line : RelinkReport(moved, folder))
        message += line + "\n";
    // A warning only when some page is still not found, or found more than once.
    const std::string report = message + std::to_string(relinked) + " ページのリンクを再設定しました。";
    // Equal only when each missing page found exactly one file.
    if (relinked == moved.size())
        host.Inform(report);
    else
        host.MessageBox(report);
    // A search that set no page counts as cancelled, as the plan is unchanged.
    return relinked > 0 ? EditResult::Changed : EditResult::Cancelled;
}
