// SPDX-License-Identifier: MIT
#pragma once

#include "framework/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// Who may have the file open beside its holder: nobody (an exclusive flock, which makes a second
// opener, another Foliotag or another thread, fail as a shared-out file does), or other readers
// (a shared flock, as the run's copy takes on a source: only a writer's exclusive lock waits).
enum class Sharing { None, Readers };

// An existing regular file opened without sharing, or shared with readers only, under a
// non-blocking flock. Opening never blocks, also on a FIFO or device, which are refused. Opening
// for writing refuses a file without its owner write bit with EACCES, also when running as root.
// Where the file system gives no locks (NoLocksHere) the file is opened without one.
class ExclusiveFile {
public:
    ExclusiveFile() = default;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // false with the errno value in Error() on failure. A file another holder keeps is waited
    // for up to wait (none by default) before it fails with EWOULDBLOCK.
    [[nodiscard]] bool Open(const std::string& path, bool writable, std::chrono::milliseconds wait = {},
                            Sharing sharing = Sharing::None);
    void Close();

    bool IsOpen() const { return m_fd.IsOpen(); }
    bool IsWritable() const { return m_writable; }
    int Fd() const { return m_fd.Get(); }
    int Error() const { return m_error; }
    std::uint64_t Size() const { return m_size; }

private:
    UniqueFd m_fd;
    int m_error = 0;
    bool m_writable = false;
    std::uint64_t m_size = 0;
};
