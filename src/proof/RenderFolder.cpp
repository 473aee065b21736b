// SPDX-License-Identifier: MIT
#include "proof/RenderFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Gives a render its own temporary folder, named after the running process and removed by the
// destructor. The process id in the name lets RemoveAbandonedRenderFolders find folders whose
// process has ended without cleaning up. OwnerOf reads that id back and must match the pattern the
// constructor builds.
constexpr std::string_view kPrefix = "foliotag-gs-";
constexpr std::size_t kUniqueLength = 6; // mkdtemp's XXXXXX

// The process id in "foliotag-gs-<pid>-XXXXXX"; 0 when the name is not one of ours.
pid_t OwnerOf(std::string_view name)
{
    if (!name.starts_with(kPrefix))
        return 0;
    name.remove_prefix(kPrefix.size());
    const std::size_t dash = name.find('-');
    // At most nine digits are accepted, so the id below cannot overflow 32 bits. "1234-Ab3dE9"
    // passes: dash at 4, six characters after it.
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != kUniqueLength)
        return 0;
    pid_t pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

} // namespace

RenderFolder::RenderFolder(const std::string& base)
{
    std::string pattern = base + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp fills in the X's in place; on failure the path stays empty and the destructor has
    // nothing to remove.
    if (::mkdtemp(pattern.data()) != nullptr)
        m_path = std::move(pattern);
}

RenderFolder::~RenderFolder()
{
    if (m_path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void RemoveAbandonedRenderFolders(const std::string& base)
{
    std::error_code error;
    std::filesystem::directory_iterator entry(base, error);
    const uid_t me = ::geteuid();
    // Paths are gathered first and deleted after the loop, so the folder is not changed while it
    // is being iterated.
    std::vector<std::string> abandoned;
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const pid_t owner = OwnerOf(entry->path().filename().native());
        // A process that cannot be signalled for want of permission is still there.
        if (owner <= 0 || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        const std::string& path = entry->path().native();
        // lstat does not follow a symbolic link, so a link bearing such a name is left alone, as
        // are other users' folders.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == me)
            abandoned.push_back(path);
    }
    for (const std::string& path : abandoned) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}
