// SPDX-License-Identifier: MIT
#pragma once

#include <dirent.h>
#include <string>

// The names in a folder, one at a time. The folder stays open only while the reader lives, so
// a failure while the names are used (out of memory) cannot leave it open.
class FolderEntries {
public:
    // An empty folder name is the current folder. A folder that cannot be opened has no names.
    explicit FolderEntries(const std::string& folder);
    ~FolderEntries();
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    bool IsOpen() const { return m_dir != nullptr; }
    // The next name ("." and ".." included), or nullptr after the last.
    const char* Next();

private:
    DIR* m_dir;
};
