// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A small file system of its own, made in an image file and mounted through a loop device on
// a folder: XFS with reflink=1, as a shop's file server has. Needs root, loop devices and
// mkfs.xfs (xfsprogs); where one is missing, Mounted() is false and Error() says which, and
// the test fails with that text. Unmounted and removed when destroyed.
class LoopMount {
public:
    // bytes: the file system's size (the image file is sparse); 300 MiB is mkfs.xfs's least.
    explicit LoopMount(const std::string& folder, long long bytes = 300ll << 20);
    ~LoopMount();
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Error() const { return m_error; }
    const std::string& Path() const { return m_mountPoint; }

private:
    std::string m_image;
    std::string m_mountPoint;
    std::string m_error;
    bool m_mounted = false;
};
