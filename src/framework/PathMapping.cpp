// SPDX-License-Identifier: MIT
#include "framework/PathMapping.h"

#include "framework/WindowsPath.h"

#include <algorithm>
#include <numeric>

namespace {

// Translates paths between Windows and Linux through a list of prefix and folder pairs, working on
// the text alone. Both kinds of path are split into parts and compared part by part, so separators
// and partial names cannot cause a false match. The way to Linux takes the longest matching
// prefix; the way back takes the longest matching folder and then runs the result forward again to
// confirm it.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Empty parts are dropped, so "//a/b/" gives "a" and "b", and "/" gives none. "." and ".." stay as
// ordinary names.
std::vector<std::string_view> LinuxParts(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// Whether Windows can hold name as one part of a path.
bool WindowsCanHold(std::string_view name)
{
    // Windows drops trailing dots and blanks and resolves "." and "..", so such a name would end
    // up as a different one.
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // The cast keeps UTF-8 bytes from 0x80 up from turning negative where char is signed,
        // which would make them look like control characters.
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*\\").find(c) != std::string_view::npos;
    });
}

} // namespace

std::optional<PathMapping> ParsePathMapping(std::string_view text, MappingProblem& problem)
{
    const std::string shown(Trimmed(text));
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        problem = {"\"" + shown + "\" is not WINDOWS-PREFIX=LINUX-FOLDER",
                   "「" + shown + "」は「Windows のパス=Linux のフォルダー」の形ではありません"};
        return std::nullopt;
    }
    // In "C:\a=b=/srv" the first "=" is followed by "b", so the search moves on to the second and
    // the prefix becomes "C:\a=b".
    while (equals != std::string_view::npos && !Trimmed(text.substr(equals + 1)).starts_with('/'))
        equals = text.find('=', equals + 1);
    if (equals == std::string_view::npos) {
        problem = {"\"" + shown + "\": the Linux folder must be a full path, beginning with /",
                   "「" + shown + "」: Linux のフォルダーは / で始まる絶対パスで書いてください"};
        return std::nullopt;
    }
    const std::string_view prefix = Trimmed(text.substr(0, equals));
    std::string folder(Trimmed(text.substr(equals + 1)));
    const auto parts = WindowsParts(prefix);
    // A share prefix splits with "\\" as its first part; that part alone names no share.
    if (!parts || (parts->size() < 2 && (*parts)[0] == "\\\\")) {
        problem = {"\"" + std::string(prefix) +
                       "\" is not a Windows drive, folder or share (C:\\, C:\\jobs, \\\\server\\share)",
                   "「" + std::string(prefix) +
                       "」は Windows のドライブ・フォルダー・共有 (C:\\、C:\\jobs、\\\\server\\share) ではありません"};
        return std::nullopt;
    }
    // Stops at one character, so the root folder "/" survives.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return PathMapping{std::string(prefix), std::move(folder), {}};
}

std::string PathMappingText(const PathMapping& mapping)
{
    return mapping.windowsPrefix + "=" + mapping.linuxFolder;
}

// Text that is not a Windows path matches nothing, not even itself.
bool SameWindowsPrefix(std::string_view a, std::string_view b)
{
    const auto left = WindowsParts(a);
    const auto right = WindowsParts(b);
    if (!left || !right || left->size() != right->size())
        return false;
    for (std::size_t i = 0; i < left->size(); ++i)
        if (!SameNameIgnoringCase((*left)[i], (*right)[i]))
            return false;
    return true;
}

std::optional<MappedPath> MapWindowsPath(const std::vector<PathMapping>& mappings, std::string_view windowsPath)
{
    const auto parts = WindowsParts(windowsPath);
    if (!parts)
        return std::nullopt;
    std::optional<MappedPath> best;
    std::size_t bestLength = 0;
    for (std::size_t m = 0; m < mappings.size(); ++m) {
        const auto prefix = WindowsParts(mappings[m].windowsPrefix);
        // Only a strictly longer prefix replaces the best so far, which leaves the first listed as
        // the winner of a tie. The size check also keeps the comparison below within parts.
        if (!prefix || prefix->size() > parts->size() || (best && prefix->size() <= bestLength))
            continue;
        if (!std::equal(prefix->begin(), prefix->end(), parts->begin(),
                        [](const std::string& p, const std::string& q) { return SameNameIgnoringCase(p, q); }))
            continue;
        best = MappedPath{
            m, std::vector<std::string>(parts->begin() + static_cast<std::ptrdiff_t>(prefix->size()), parts->end())};
        bestLength = prefix->size();
    }
    return best;
}

std::string JoinLinuxPath(const std::string& folder, const std::vector<std::string>& below)
{
    std::string path = folder;
    for (const std::string& part : below) {
        // A folder ending in "/" gets no second slash: "/" and "a" give "/a", while "/srv" and "a"
        // give "/srv/a".
        if (path.empty() || path.back() != '/')
            path += '/';
        path += part;
    }
    return path;
}

std::optional<std::string> LinuxPathOf(const std::vector<PathMapping>& mappings, std::string_view windowsPath)
{
    const auto mapped = MapWindowsPath(mappings, windowsPath);
    if (!mapped)
        return std::nullopt;
    return JoinLinuxPath(mappings[mapped->mapping].linuxFolder, mapped->below);
}

std::optional<std::string> WindowsPathOf(const std::vector<PathMapping>& mappings, std::string_view linuxPath)
{
    if (!linuxPath.starts_with('/'))
        return std::nullopt;
    const auto parts = LinuxParts(linuxPath);
    // The mappings by the length of their folders, longest first; a stable sort keeps the order
    // they were listed in among equally long ones.
    std::vector<std::size_t> order(mappings.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted, not the mappings, whose listed order still decides ties in LinuxPathOf
    // below.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return LinuxParts(mappings[a].linuxFolder).size() > LinuxParts(mappings[b].linuxFolder).size();
    });
    for (std::size_t m : order) {
        const auto folder = LinuxParts(mappings[m].linuxFolder);
        if (!mappings[m].linuxFolder.starts_with('/') || folder.size() > parts.size() ||
            !std::equal(folder.begin(), folder.end(), parts.begin()))
            continue;
        std::string windows = mappings[m].windowsPrefix;
        bool holds = true;
        // A name Windows cannot hold ends the loop; the partly built path is then discarded and
        // the next mapping tried.
        for (std::size_t i = folder.size(); i < parts.size() && holds; ++i) {
            holds = WindowsCanHold(parts[i]);
            if (windows.empty() || (windows.back() != '\\' && windows.back() != '/'))
                windows += '\\';
            windows += parts[i];
        }
        if (!holds)
            continue;
        // With C:\=/srv and C:\jobs=/data, "/srv/jobs/a" becomes "C:\jobs\a", which leads to
        // "/data/a", so it is rejected. Comparing parts ignores doubled slashes in a folder.
        const auto back = LinuxPathOf(mappings, windows);
        if (back && back->starts_with('/') && LinuxParts(*back) == parts)
            return windows;
    }
    return std::nullopt;
}
