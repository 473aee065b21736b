// SPDX-License-Identifier: MIT
#include "framework/CException.h"
#include "framework/Cp932.h"
#include "framework/Format.h"
#include "framework/Host.h"
#include "framework/TwinPath.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanDialogs.h"
#include "plan/PlanPaths.h"

#include <cstring>
#include <iterator>
#include <list>

namespace {
// Carries out edits to a plan's page records, marks the document modified and reports Changed or
// Cancelled. Assigning files runs from the dialog through AssignChosenFiles to AssignPaths, which
// checks the names, sorts them, fills consecutive records and then has them analysed. Rows are
// 0-based indexes into m_pages and are not checked against negative values, so callers must pass a
// row of the plan.
constexpr std::size_t kSelectionBufferBytes = 8192;

// A file whose name the plan would store as the bytes of another file's name: after a reload
// the page could name either, so nothing is assigned.
void RefuseTwinNames(const std::vector<std::string>& chosen)
{
    for (const std::string& path : chosen) {
        const std::vector<std::string> siblings = TwinSiblings(path);
        if (siblings.empty())
            continue;
        // For siblings a and b the texts become "a and b" and "a」と「b"; the message supplies the
        // outermost 「 and 」.
        std::string english, japanese;
        for (const std::string& sibling : siblings) {
            english += (english.empty() ? "" : " and ") + sibling;
            japanese += (japanese.empty() ? "" : "」と「") + sibling;
        }
        throw CException(english + " are stored in a plan as the same Shift-JIS bytes (〜 and ～ and the like share "
                                   "one code), so the plan could not tell which one a page names; rename all but one "
                                   "of them so that their names differ in another character, then assign again; "
                                   "nothing was assigned")
            .WithText(
                "「" + japanese +
                "」は、台割ファイルでは同じ名前 (同じシフトJISのバイト) になり、どちらのファイルか区別できません "
                "(〜 と ～ などは同じ文字コードです)。\n一つを残して、ほかの文字でも違う名前に変えてから割り当て直して"
                "ください。ファイルは割り当てていません。");
    }
}

// pageCount doubles as the last page's number, because users count pages from 1.
std::string LeftOutMessage(std::size_t leftOut, std::uint32_t pageCount)
{
    return StringPrintf("ページが足りないため、最後のページ (%u) より後になる %zu 個のファイルは割り当てませんでした。",
                        pageCount, leftOut);
}
} // namespace

bool CFoliotagDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    CPageCountDlg dialog;
    dialog.m_pageTotal = 36;
    if (GetHost().DoModal(dialog) != IDOK)
        return false;
    // Reached only after OK: a cancelled dialog returns false with no page records set up here.
    SetUpPages(dialog.m_pageTotal);
    return true;
}

void CFoliotagDoc::SetUpPages(std::uint32_t pageCount)
{
    m_pageCount = pageCount;
    // What a plan file kept for a later version spoke of the pages it had.
    m_optionsKept = {};
    // Only rows below pageCount get fresh records. Any records further up from a longer plan stay
    // in m_pages, so loops must stop at m_pageCount.
    for (std::uint32_t i = 0; i < pageCount; ++i)
        m_pages[i] = std::make_unique<PageRecord>();
    m_pages[0]->m_comment = "表1";
    m_pages[1]->m_comment = "表2";
    // With 36 pages the back covers are rows 34 and 35. pageCount must be at least 4 for the four
    // labels to fall on different rows.
    m_pages[pageCount - 2]->m_comment = "表3";
    m_pages[pageCount - 1]->m_comment = "表4";
}

EditResult CFoliotagDoc::AssignSourceFiles(int row)
{
    FileDialogOptions options;
    options.open = true;
    options.filter = "EPS Files|*.eps||";
    options.allowMultiSelect = true;
    options.selectionBufferBytes = kSelectionBufferBytes;
    std::vector<std::string> chosen;
    if (!GetHost().FileDialog(options, chosen))
        return EditResult::Cancelled;
    return AssignChosenFiles(row, chosen);
}

// Turns a refusal into a message and Cancelled, leaving the modified flag alone. Files that did
// not fit are reported too, but the result is still Changed.
EditResult CFoliotagDoc::AssignChosenFiles(int row, const std::vector<std::string>& chosen)
{
    std::size_t leftOut = 0;
    try {
        leftOut = AssignPaths(row, chosen);
    } catch (const CException& refusal) {
        GetHost().MessageBox(refusal.Text());
        return EditResult::Cancelled;
    }
    SetModifiedFlag(true);
    if (leftOut > 0)
        GetHost().MessageBox(LeftOutMessage(leftOut, m_pageCount));
    return EditResult::Changed;
}

// Fills pages from row onward and returns how many files found no page. With 10 pages, row 8 and
// four files, rows 8 and 9 are filled and 2 is returned.
std::size_t CFoliotagDoc::AssignPaths(int row, const std::vector<std::string>& chosen)
{
    // Must come before any record is touched, since its message promises that nothing was
    // assigned.
    RefuseTwinNames(chosen);
    // Insertion into a list: a path goes before the first one it sorts below, so equal paths
    // keep the order they came in. The comparison is plain unsigned byte order of the names'
    // Shift-JIS bytes, as the plan stores them (表紙 8C 5C before 本文 96 7B).
    std::list<std::pair<std::string, const std::string*>> sorted;
    for (const std::string& path : chosen) {
        std::string key = Cp932SortKey(path);
        auto it = sorted.begin();
        // Stepping past equal keys as well as smaller ones is what keeps equal names in their
        // incoming order.
        while (it != sorted.end() && !(std::strcmp(key.c_str(), it->first.c_str()) < 0))
            ++it;
        // The list points into chosen, which must stay unchanged until the loop below has copied
        // the paths.
        sorted.emplace(it, std::move(key), &path);
    }
    auto target = static_cast<std::uint32_t>(row);
    // Asked once, before the records change, so one answer covers the whole batch.
    const bool windowsPlan = StoresWindowsPaths(*this, row, static_cast<int>(sorted.size()));
    auto it = sorted.begin();
    std::vector<int> assigned;
    for (; it != sorted.end() && target < m_pageCount; ++it, ++target) {
        PageRecord& page = *m_pages[target];
        page.m_sourcePath = *it->second;
        page.m_sourcePathAsRead = StoredFormOfNewPath(m_pathMappings, windowsPlan, page.m_sourcePath);
        // A note left from the previous path would make AnalysePage reset the page instead of
        // opening the new file, so it is cleared before AnalysePages runs.
        page.m_pathNote.clear();
        assigned.push_back(static_cast<int>(target));
    }
    AnalysePages(assigned);
    return static_cast<std::size_t>(std::distance(it, sorted.end()));
}

EditResult CFoliotagDoc::EditComment(int row)
{
    CCommentDlg dialog;
    dialog.m_text = m_pages[static_cast<std::size_t>(row)]->m_comment;
    if (GetHost().DoModal(dialog) != IDOK)
        return EditResult::Cancelled;
    // The dialog worked on a copy, so cancelling leaves the comment as it was.
    m_pages[static_cast<std::size_t>(row)]->m_comment = dialog.m_text;
    SetModifiedFlag(true);
    return EditResult::Changed;
}

EditResult CFoliotagDoc::ClearRow(int row)
{
    // The record is emptied in place; later pages keep their rows.
    PageRecord& page = *m_pages[static_cast<std::size_t>(row)];
    page.m_comment.clear();
    page.m_sourcePath.clear();
    page.m_pathNote.clear();
    page.m_creator.clear();
    SetModifiedFlag(true);
    return EditResult::Changed;
}

EditResult CFoliotagDoc::ToggleUnnumbered(int row)
{
    PageRecord& page = *m_pages[static_cast<std::size_t>(row)];
    page.m_unnumbered = page.m_unnumbered ? 0 : 1;
    SetModifiedFlag(true);
    return EditResult::Changed;
}

EditResult CFoliotagDoc::UnnumberCovers()
{
    // Below 4 pages the front and back pairs would overlap, and below 2 the unsigned subtraction
    // would wrap.
    if (m_pageCount < 4)
        return EditResult::Cancelled;
    // Sets the mark rather than toggling it, so running this twice gives the same pages.
    for (std::uint32_t row : {0u, 1u, m_pageCount - 2, m_pageCount - 1})
        m_pages[row]->m_unnumbered = 1;
    SetModifiedFlag(true);
    return EditResult::Changed;
}
