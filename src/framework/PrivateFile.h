// SPDX-License-Identifier: MIT
#pragma once

#include "framework/UniqueFd.h"

#include <string>
#include <sys/types.h>

// A new file in a folder that no name reaches until it is complete: an unnamed file
// (O_TMPFILE) where the file system offers one, else a hidden name made of the stem and a
// random tail. Either way it is held with an exclusive flock while this object lives, which
// tells RemoveStalePrivateFiles that it is in use. Publish gives it its name in one rename, so
// the name holds the old file or the complete new one at every moment; a link already at that
// name is replaced, never followed or written through. A file never published goes with this
// object (a killed process can leave a hidden one behind, for the next clean-up).
class PrivateFile {
public:
    PrivateFile() = default;
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // false with the errno value in error. mode is the file's mode while it is written. With
    // unnamed false the file gets a hidden name from the start, as where O_TMPFILE is missing.
    bool Create(const std::string& folder, const char* stem, mode_t mode, int& error, bool unnamed = true);
    int Fd() const { return m_fd.Get(); }
    // Renames the file over path (in the folder it was created in); false with the errno value.
    bool Publish(const std::string& path, int& error);
    // Closes the file, reporting a write the file system could not complete; a file not
    // published is removed.
    bool Close(int& error);

private:
    bool NameIt(int& error);

    UniqueFd m_fd;
    std::string m_folder;
    std::string m_stem;
    std::string m_hidden; // the file's hidden name, while it has one
};

// Removes the folder's hidden files of the stem that no process holds any more (left by a
// process killed before it could publish or remove them). Errors are ignored.
void RemoveStalePrivateFiles(const std::string& folder, const char* stem);

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string FolderOfPath(const std::string& path);
