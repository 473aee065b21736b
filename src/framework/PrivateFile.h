// SPDX-License-Identifier: MIT
#pragma once

#include "framework/UniqueFd.h"

#include <string>
#include <sys/types.h>

// A new file in a folder that no name reaches until it is complete: an unnamed file
// (O_TMPFILE) where the file system offers one, else a hidden name made of the stem and a
// random tail. Either way it is held with an exclusive flock while this object lives, which
// tells RemoveStalePrivateFiles that it is in use. Publish puts the file on disk, gives it its
// name in one rename and puts the folder on disk, so the name holds the old file or the
// complete new one at every moment, also across a power cut; a link already at that name is
// replaced, never followed or written through. Writeback the owner started earlier
// (sync_file_range) leaves Publish's sync less to wait for; only Publish makes the file durable. A file never published
// goes with this object (a killed process can leave a hidden one behind, for the next clean-up).
class PrivateFile {
public:
    PrivateFile() = default;
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // false with the errno value in error. mode is the file's mode while it is written. With
    // unnamed false the file gets a hidden name from the start, as where O_TMPFILE is missing.
    [[nodiscard]] bool Create(const std::string& folder, const char* stem, mode_t mode, int& error,
                              bool unnamed = true);
    int Fd() const { return m_fd.Get(); }
    // Syncs the file's data and attributes to disk, so that Publish has nothing of the file left
    // to wait for (the file is not written again after it); false with the errno value.
    [[nodiscard]] bool Sync(int& error);
    // Syncs the file's data and attributes to disk (unless Sync did), renames it over path (in
    // the folder it was created in) and syncs the folder; false with the errno value. A failed
    // sync of the file leaves path as it was; a failed sync of the folder comes after the rename,
    // when path holds the new file, and a power cut may still bring back the old one, whole.
    // With syncFolder false the caller syncs the folder (SyncFolder), once for the files it
    // renamed one after the other, before it counts them written.
    [[nodiscard]] bool Publish(const std::string& path, int& error, bool syncFolder = true);
    // Closes the file, reporting a write the file system could not complete; a file not
    // published is removed.
    [[nodiscard]] bool Close(int& error);

private:
    [[nodiscard]] bool NameIt(int& error);

    UniqueFd m_fd;
    std::string m_folder;
    std::string m_stem;
    std::string m_hidden; // the file's hidden name, while it has one
    bool m_synced = false;
};

// Removes the folder's hidden files of the stem that no process holds any more (left by a
// process killed before it could publish or remove them). Errors are ignored.
void RemoveStalePrivateFiles(const std::string& folder, const char* stem);

// Gives the file the mode bits: 0 or the errno value. A file system that keeps no Unix bits (FAT
// and exFAT, as on many NAS shares and USB sticks, refuse a mode they cannot store with EPERM; a
// FUSE one without the call says ENOSYS) gives its files bits of its own, which is no failure.
[[nodiscard]] int SetFileBits(int fd, mode_t mode);

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string FolderOfPath(const std::string& path);

// Puts the folder's entries (the names given and taken in it) on disk: 0 or the errno value.
// A file system that offers no sync of a folder (EINVAL) keeps nothing back to sync.
[[nodiscard]] int SyncFolder(const std::string& folder);
