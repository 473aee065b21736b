// SPDX-License-Identifier: MIT
#include "plan/PlanPaths.h"

#include "framework/WindowsPath.h"
#include "plan/CFoliotagDoc.h"

#include <algorithm>

// Turns the paths stored in a plan into paths usable here and back into the form to store. On
// reading, ResolveReadPath looks a stored text up through the mappings and keeps the original
// bytes beside the result, with PathNote's reason when the lookup gives no single file. Those
// bytes let ApplyPathMappings repeat the lookup when the mappings change, and let StoredText give
// back the stored form of a path nobody edited. StoresWindowsPaths and StoredFormOfNewPath
// together decide the form in which a newly set file is stored.
std::string PathNote(const ResolvedPath& resolved)
{
    switch (resolved.lookup) {
    case PathLookup::Unmapped:
        return "Windows のパスです：" + resolved.root + " に対応するフォルダーを設定してください";
    case PathLookup::Ambiguous: {
        std::string names;
        for (const std::string& match : resolved.matches)
            names += (names.empty() ? "" : "、") + match;
        return "大文字と小文字の違いしかない名前が複数あり、どれか決められません：" + names;
    }
    case PathLookup::Twins: {
        std::string names;
        for (const std::string& match : resolved.matches)
            names += (names.empty() ? "" : "、") + match;
        return "台割ファイルでは同じ名前になる (〜 と ～ のように文字コードが同じ文字しか違わない) ファイルが複数あり、"
               "どれか決められません：" +
               names + "　どれか一つを残して名前を変え、割り当て直してください";
    }
    case PathLookup::Linux:
    case PathLookup::Mapped:
        break;
    }
    return {};
}

ReadPath ResolveReadPath(TextAsRead stored, const std::vector<PathMapping>& mappings)
{
    const ResolvedPath resolved = ResolveStoredPath(stored.text, mappings);
    stored.text = resolved.path;
    return {std::move(stored), PathNote(resolved)};
}

// Looks at no mapping: whatever still has the form of a Windows path is reported as uncovered,
// with its root as the folder to set up.
std::string OutputFolderNote(const std::string& folder)
{
    if (!IsWindowsPath(folder))
        return {};
    return "出力先フォルダ「" + folder + "」は " + PathNote({PathLookup::Unmapped, folder, WindowsRoot(folder), {}});
}

std::string StoredText(const std::string& text, const TextAsRead& read)
{
    return text == read.text ? Cp932ToUtf8Lossless(read.bytes) : text;
}

bool StoresWindowsPaths(const CFoliotagDoc& doc, int first, int count)
{
    std::size_t windows = 0;
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i) {
        const PageRecord& page = *doc.m_pages[i];
        const auto row = static_cast<int>(i);
        // Written as a difference so that first + count is never formed and cannot overflow. With
        // first 2 and count 1 only row 2 is left out.
        if ((row >= first && row - first < count) || page.m_sourcePath.empty())
            continue;
        // Judged by the stored form, since a mapped page already has a Linux path as its text. One
        // Linux path settles the answer.
        if (!IsWindowsPath(StoredText(page.m_sourcePath, page.m_sourcePathAsRead)))
            return false;
        ++windows;
    }
    return windows > 0;
}

// Each early return gives an empty record; its text then differs from the page's path, so
// StoredText falls back to the Linux path.
TextAsRead StoredFormOfNewPath(const std::vector<PathMapping>& mappings, bool windowsPlan, const std::string& linuxPath)
{
    if (!windowsPlan)
        return {};
    const auto windowsPath = WindowsPathOf(mappings, linuxPath);
    if (!windowsPath)
        return {};
    auto bytes = Utf8ToCp932(*windowsPath);
    if (!bytes)
        return {};
    return {linuxPath, *std::move(bytes)};
}

bool ApplyPathMappings(CFoliotagDoc& doc, std::vector<PathMapping> mappings)
{
    // Set first, because the lookups below read the mappings from the document.
    doc.m_pathMappings = std::move(mappings);
    bool changed = false;
    // The text the bytes were read from, looked up again; a text edited since stays as it is.
    auto again = [&doc](std::string& text, TextAsRead& read, std::string* note) {
        if (text != read.text || read.bytes.empty())
            return false;
        // Starts from the bytes and not from the text, which an earlier mapping may have replaced
        // already.
        ReadPath path = ResolveReadPath({Cp932ToUtf8Lenient(read.bytes), read.bytes}, doc.m_pathMappings);
        // Compared before the moves below overwrite the old values. A new note counts as a change
        // even when the path stays the same.
        const bool differs = path.read.text != text || (note && path.note != *note);
        read = std::move(path.read);
        text = read.text;
        if (note)
            *note = std::move(path.note);
        return differs;
    };
    again(doc.m_outputFolder, doc.m_outputFolderAsRead, nullptr);
    std::vector<int> moved;
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i) {
        PageRecord& page = *doc.m_pages[i];
        if (again(page.m_sourcePath, page.m_sourcePathAsRead, &page.m_pathNote)) {
            moved.push_back(static_cast<int>(i));
            changed = true;
        }
    }
    doc.AnalysePages(moved);
    return changed;
}

std::vector<std::string> UnmappedPrefixes(const CFoliotagDoc& doc)
{
    std::vector<std::string> prefixes;
    const auto add = [&](const std::string& path) {
        if (!IsWindowsPath(path) || MapWindowsPath(doc.m_pathMappings, path))
            return;
        const std::string root = WindowsRoot(path);
        // Compares with SameWindowsPrefix rather than by ==, so that two spellings it holds equal
        // are listed once, in the spelling met first.
        const auto same = [&root](const std::string& known) { return SameWindowsPrefix(known, root); };
        if (!root.empty() && std::none_of(prefixes.begin(), prefixes.end(), same))
            prefixes.push_back(root);
    };
    for (std::uint32_t i = 0; i < doc.m_pageCount && i < doc.m_pages.size(); ++i)
        if (!doc.m_pages[i]->m_sourcePath.empty())
            add(doc.m_pages[i]->m_sourcePath);
    // The "c:" of every new plan is no folder anyone chose.
    if (doc.m_outputFolder != "c:")
        add(doc.m_outputFolder);
    return prefixes;
}
