// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The file systems a LoopMount can hold: XFS with reflink=1, as a shop's file server has, ext4
// as most Linux desktops have, or FAT (vfat), which has no unnamed files (O_TMPFILE), as many NAS
// shares and USB sticks have not.
enum class LoopFileSystem { Xfs, Ext4, Vfat };

// A small file system of its own, made in an image file and mounted on a folder: XFS and ext4
// through a loop device, FAT through FUSE (fusefat), which any kernel with FUSE mounts, also one
// built without a FAT driver. Needs root, loop devices or /dev/fuse, and mkfs.xfs (xfsprogs),
// mkfs.ext4 (e2fsprogs) or mkfs.vfat (dosfstools) and fusefat; where one is missing, Mounted()
// is false and Error() says which, and the test fails with that text. Unmounted and removed when
// destroyed.
class LoopMount {
public:
    // bytes: the file system's size (the image file is sparse); 300 MiB is mkfs.xfs's least.
    explicit LoopMount(const std::string& folder, long long bytes = 300ll << 20,
                       LoopFileSystem kind = LoopFileSystem::Xfs);
    ~LoopMount();
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Error() const { return m_error; }
    const std::string& Path() const { return m_mountPoint; }
    const char* Name() const;

    // A power cut as the file system sees it: from here on it writes nothing more to its
    // device, not even its log (the shutdown ioctl without a log flush, as `xfs_io -x -c
    // shutdown` does it; ext4 takes the same request; FAT has none). What was not on the device
    // is lost.
    // Empty, or what went wrong.
    std::string CutPower();
    // Unmounts and mounts the image again, as the machine would after the cut: the file system
    // recovers from its log and shows what reached the device. Empty, or what went wrong.
    std::string Remount();

private:
    bool Mount();

    LoopFileSystem m_kind;
    std::string m_image;
    std::string m_mountPoint;
    std::string m_error;
    bool m_mounted = false;
};

// Makes a file at path that takes every block left on its file system, also those kept for
// root: what is written there afterwards finds no room. Empty, or what went wrong.
std::string FillUp(const std::string& path);
