// SPDX-License-Identifier: MIT
#include "framework/TwinPath.h"

#include "framework/Cp932.h"

#include <dirent.h>
#include <optional>
#include <sys/stat.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name reads back as name does, or nothing.
std::optional<std::string> TwinEntry(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return std::nullopt;
    const std::string wanted = ReadBackForm(name);
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (ReadBackForm(candidate) == wanted && (!found || candidate < *found))
            found = candidate;
    }
    ::closedir(dir);
    return found;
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
        if (!component.empty() && component != "." && component != ".." && !Exists(resolved + component)) {
            const auto twin = TwinEntry(resolved, component);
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
