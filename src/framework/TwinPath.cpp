// SPDX-License-Identifier: MIT
#include "framework/TwinPath.h"

#include "framework/Cp932.h"
#include "framework/FolderEntries.h"
#include "framework/WindowsPath.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace {

// Finds the file on disk that a stored path means when its name may be spelled with other
// characters or, for Windows paths, in other case. Both resolvers walk the path component by
// component, look in the folder resolved so far and prefer the name as written over any variant.
// ResolveStoredPath sends Linux paths through ResolveAcrossTwins and walks mapped Windows paths
// itself. A path found either way is then checked by TwinSiblings, which turns the result into a
// refusal if several entries share one read-back form.
bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as an existing
    // entry.
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name reads back as name does, or nothing.
std::optional<std::string> TwinEntry(const std::string& folder, const std::string& name)
{
    FolderEntries entries(folder);
    if (!entries.IsOpen())
        return std::nullopt;
    // Both names are compared in their read-back form, so the match works whichever of the two
    // spellings is on disk.
    const std::string wanted = ReadBackForm(name);
    std::optional<std::string> found;
    while (const char* entry = entries.Next()) {
        const std::string candidate = entry;
        // The smallest name in byte order wins, so the answer does not depend on the order in
        // which the folder lists its entries.
        if (ReadBackForm(candidate) == wanted && (!found || candidate < *found))
            found = candidate;
    }
    return found;
}

// The entries of folder whose names are name for Windows (SameNameIgnoringCase), in byte order.
std::vector<std::string> EntriesIgnoringCase(const std::string& folder, const std::string& name)
{
    std::vector<std::string> found;
    FolderEntries entries(folder);
    while (const char* entry = entries.Next()) {
        const std::string candidate = entry;
        if (candidate != "." && candidate != ".." && SameNameIgnoringCase(candidate, name))
            found.push_back(candidate);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string Joined(const std::string& folder, const std::string& name)
{
    // An empty folder gives the bare name and "/" gives "/name", without a doubled slash.
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Either spelling of a twin counts. TwinSiblings uses this to read only those folders where a
// second spelling is possible.
bool HasTwinCharacter(const std::string& name)
{
    for (const Cp932Twin& twin : Cp932Twins())
        if (name.find(twin.character) != std::string::npos || name.find(twin.readBack) != std::string::npos)
            return true;
    return false;
}

// The entries of folder whose names read back as name does, in byte order.
std::vector<std::string> EntriesAcrossTwins(const std::string& folder, const std::string& name)
{
    std::vector<std::string> found;
    FolderEntries entries(folder);
    if (!entries.IsOpen())
        return found;
    const std::string wanted = ReadBackForm(name);
    while (const char* entry = entries.Next()) {
        const std::string candidate = entry;
        if (ReadBackForm(candidate) == wanted)
            found.push_back(candidate);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A found path whose name has twin siblings is refused, naming them.
ResolvedPath RefusedWhenTwins(ResolvedPath resolved)
{
    std::vector<std::string> siblings = TwinSiblings(resolved.path);
    if (siblings.empty())
        return resolved;
    // This replaces whatever lookup said before, Mapped included; the path itself is kept.
    resolved.lookup = PathLookup::Twins;
    resolved.matches = std::move(siblings);
    return resolved;
}

} // namespace

std::string ResolveAcrossTwins(const std::string& path)
{
    // Only a path holding a character that has a twin can name another file; for the rest the
    // look-up on disk is saved.
    bool mayHaveTwin = false;
    for (char c : path)
        mayHaveTwin = mayHaveTwin || static_cast<unsigned char>(c) >= 0x80 || c == '~' || c == '\\';
    if (!mayHaveTwin || Exists(path))
        return path;
    std::string resolved;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string component = path.substr(at, end - at);
        // Empty components come from a leading, doubled or trailing slash and are kept, as are "."
        // and "..", so the path retains its shape. For "/a/b" the first component is empty, and
        // "a" is then looked up as "/a".
        if (!component.empty() && component != "." && component != ".." && !Exists(resolved + component)) {
            const auto twin = TwinEntry(resolved, component);
            // One component with neither the name nor a twin gives back the whole path as it came,
            // never a half-resolved one.
            if (!twin)
                return path;
            resolved += *twin;
        } else {
            resolved += component;
        }
        if (slash == std::string::npos)
            break;
        resolved += '/';
        at = slash + 1;
    }
    return resolved;
}

// Reports the leftmost component that has several entries. The paths end at that component: for
// "/a/x/f" with two spellings of x, they are the two folders in "/a", without "/f".
std::vector<std::string> TwinSiblings(const std::string& path)
{
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string folder = path.substr(0, at);
        const std::string component = path.substr(at, end - at);
        if (!component.empty() && HasTwinCharacter(component)) {
            const std::vector<std::string> entries = EntriesAcrossTwins(folder, component);
            // The component's own entry is among those found when it exists, so only a second one
            // makes a conflict.
            if (entries.size() > 1) {
                std::vector<std::string> siblings;
                for (const std::string& entry : entries)
                    siblings.push_back(folder + entry);
                return siblings;
            }
        }
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    return {};
}

ResolvedPath ResolveStoredPath(const std::string& text, const std::vector<PathMapping>& mappings)
{
    ResolvedPath resolved;
    // For a path that is not a Windows one, lookup keeps its initial value unless twins are found.
    if (!IsWindowsPath(text)) {
        resolved.path = ResolveAcrossTwins(text);
        return RefusedWhenTwins(std::move(resolved));
    }
    const auto mapped = MapWindowsPath(mappings, text);
    if (!mapped) {
        resolved.lookup = PathLookup::Unmapped;
        resolved.path = text;
        resolved.root = WindowsRoot(text);
        return resolved;
    }
    resolved.lookup = PathLookup::Mapped;
    // The mapping's folder is taken as it is written: it is a folder of this system.
    std::string path = mappings[mapped->mapping].linuxFolder;
    const std::vector<std::string>& below = mapped->below;
    for (std::size_t i = 0; i < below.size(); ++i) {
        const std::string& name = below[i];
        // The order of the three attempts matters: the exact name, then a twin spelling, and only
        // then a name differing in case. With "data" alone on disk, a stored "Data" fails the
        // first two and is taken by the third.
        if (Exists(Joined(path, name))) {
            path = Joined(path, name);
            continue;
        }
        if (const auto twin = TwinEntry(path, name)) {
            path = Joined(path, *twin);
            continue;
        }
        const std::vector<std::string> matches = EntriesIgnoringCase(path, name);
        if (matches.size() == 1) {
            path = Joined(path, matches.front());
            continue;
        }
        // Several names differing in case, such as "data" and "DATA" for "Data", are listed and
        // not chosen from. With no match at all, lookup stays Mapped and the path returned is one
        // that was not found.
        if (matches.size() > 1) {
            resolved.lookup = PathLookup::Ambiguous;
            for (const std::string& match : matches)
                resolved.matches.push_back(Joined(path, match));
        }
        // Not found (or not decided): the rest as stored, so the page names what it looked for.
        resolved.path =
            JoinLinuxPath(path, std::vector<std::string>(below.begin() + static_cast<std::ptrdiff_t>(i), below.end()));
        return resolved;
    }
    resolved.path = path;
    // Reached only when each component was found, so the twin check runs on a complete path.
    return RefusedWhenTwins(std::move(resolved));
}
