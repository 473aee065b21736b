// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Copies source to destination byte for byte, creating or replacing it, and gives the copy
// the source's permission bits (a read-only source makes a read-only copy). The kernel does
// the copying: a reflink where the file system shares extents, else copy_file_range, else
// read and write. The source is only ever opened for reading. Fails, with an errno value in
// error, when the source is not a readable regular file, when the destination exists without
// its owner write bit (EACCES, also when running as root, as for a read-only file), or when
// both names are the same file (EBUSY; replacing it would destroy the source). Like the
// stamp and the analysis it takes flock locks (shared on the source, exclusive on the copy
// while it is written), so a file that another Foliotag holds fails with EWOULDBLOCK.
bool CopyFile(const std::string& source, const std::string& destination, int& error);
