// SPDX-License-Identifier: MIT
#include "framework/FolderEntries.h"

// A failed opendir leaves m_dir null, which Next treats as no names; a returned name may be
// overwritten by the following Next.
FolderEntries::FolderEntries(const std::string& folder) : m_dir(::opendir(folder.empty() ? "." : folder.c_str())) {}

FolderEntries::~FolderEntries()
{
    if (m_dir != nullptr)
        ::closedir(m_dir);
}

const char* FolderEntries::Next()
{
    if (m_dir == nullptr)
        return nullptr;
    const dirent* entry = ::readdir(m_dir);
    return entry == nullptr ? nullptr : entry->d_name;
}
