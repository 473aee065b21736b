// SPDX-License-Identifier: MIT
#pragma once

#include "framework/FileLock.h"
#include "framework/PrivateFile.h"
#include "framework/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The hidden names a page's copy has while it is written (where no unnamed file is offered).
inline constexpr const char* kRunTemporaryStem = ".foliotag-run-";

// A page's copy: the source's bytes, no more than its size when opened, copied by the kernel
// (a reflink where the file system shares extents, else copy_file_range, else read and write)
// into a private file in the destination's folder, which Publish puts on disk and renames over
// the destination once it is complete, with the source's permission bits, then puts the folder
// on disk. StartWriteback, between the two, lets the disk begin on the copy while the caller
// does other work (a serial run publishes the page before it). Until Publish the destination
// keeps what it held, and neither a killed process nor a power cut leaves an empty or partial
// copy under that name. The source is only ever opened for reading, with a shared flock (a file
// another Foliotag holds fails with EWOULDBLOCK, as does a destination another Foliotag holds).
// Make fails, with an errno value, when the source is not a readable regular file, when the
// destination is a folder (EISDIR), a pipe (ENXIO) or a device (EINVAL), a regular file without
// its owner write bit (EACCES, also when running as root, as for a read-only file), unless its
// bits are the source's (a read-only source's earlier output, which is replaced), or the source
// itself, directly or through a link (EBUSY). A link at the destination is replaced, never
// followed.
//
// Given the keyword the stamp will look for, Make reads each page only once where the file
// system has no cheaper copy of its own: the bytes go through one buffer, searched for the
// keyword while they are there, and Keyword() then holds its last occurrence. Where the file
// system clones (a reflink) or copies on the server (a network file system), the kernel copies
// as without a keyword, and Keyword() is empty: the stamp searches the file itself.
class PageCopy {
public:
    PageCopy() = default;
    ~PageCopy();
    PageCopy(const PageCopy&) = delete;
    PageCopy& operator=(const PageCopy&) = delete;

    // A source or destination that another program holds is waited for up to lockWait.
    [[nodiscard]] bool Make(const std::string& source, const std::string& destination, int& error,
                            std::string_view keyword = {}, std::chrono::milliseconds lockWait = TurnWait());
    int SourceFd() const { return m_source.Get(); }
    int CopyFd() const { return m_file.Fd(); }
    std::uint64_t Size() const { return m_size; }
    mode_t Bits() const { return m_bits; }
    // Searched while copying: the keyword's last occurrence in the copy, or nothing when it is
    // not there. Empty when the copy was not searched.
    const std::optional<std::optional<std::uint64_t>>& Keyword() const { return m_keyword; }
    // Starts the kernel's writeback of the copy as it is now, without waiting for it, so that
    // Publish's sync has less left to wait for. Only a hint: a write it cannot do is reported
    // by that sync.
    void StartWriteback() const;
    // The copy's bits and bytes on disk, the part of Publish that may run beside other pages'
    // (the renames then go in page order on one thread); false with an errno value.
    [[nodiscard]] bool Settle(int& error);
    // With syncFolder false the caller syncs the destination's folder before it counts the copy
    // written (PrivateFile::Publish).
    [[nodiscard]] bool Publish(int& error, bool syncFolder = true);

private:
    UniqueFd m_source;
    UniqueFd m_destinationLock;
    std::uint64_t m_size = 0;
    mode_t m_bits = 0;
    std::optional<std::optional<std::uint64_t>> m_keyword;
    std::string m_destination;
    PrivateFile m_file;
    bool m_settled = false;
};

// Make and Publish in one.
[[nodiscard]] bool CopyFile(const std::string& source, const std::string& destination, int& error);

// How bytes are copied: by the kernel's means first (falling back to the next where one is
// not offered), or through a user-space buffer only.
enum class CopyWay { Kernel, ReadWrite };

// Copies the first size bytes of in (fewer when it ends first) to the same offsets of out;
// copied gets the count. false with an errno value when reading or writing failed.
[[nodiscard]] bool CopyBytes(int in, int out, std::uint64_t size, CopyWay way, std::uint64_t& copied, int& error);

// The block a copy that searches goes through: small enough that the search finds its bytes
// still in the CPU's cache after the read put them there.
inline constexpr std::size_t kSearchBlock = std::size_t{256} << 10;

// Copies as CopyBytes does through user space, and searches the bytes copied for keyword (not
// empty) on the way, block by block, keeping the keyword's length less one byte of each block
// for the next so that no occurrence falls between two: last gets the start of its last
// occurrence that lies wholly in the bytes copied (as a search of them backward finds it),
// or nothing.
[[nodiscard]] bool CopyAndSearch(int in, int out, std::uint64_t size, std::string_view keyword, std::uint64_t& copied,
                                 std::optional<std::uint64_t>& last, int& error, std::size_t block = kSearchBlock);

// Whether the file system of this statfs f_type copies a file on its server (NFS 4.2, SMB),
// which saves the bytes' trip over the network both ways: there the kernel's copy stays
// cheaper than reading the page once.
bool CopiesOnTheServer(long fileSystemType);
