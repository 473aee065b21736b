// SPDX-License-Identifier: MIT
// File views of the fuzz targets' own scratch files as heap blocks of exactly the file's size.
// A mapped view ends on a page boundary, so a read just past the end of the file finds zeros
// and no sanitizer notices; a heap copy makes AddressSanitizer report the first byte read or
// written beyond the file. Writable shared views are written back when they are released, as
// a mapping's changes reach the file then. Every other mapping goes to the kernel unchanged.

#include "FuzzSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct HeapView {
    void* data = nullptr;
    std::size_t size = 0;
    int fd = -1;
    bool writeBack = false;
};

std::mutex g_lock;
HeapView g_views[16];

bool IsScratchFile(int fd)
{
    if (fd < 0 || !fuzz::heapMappings)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const std::string& folder = fuzz::ScratchFolder();
    return std::strncmp(target, folder.c_str(), folder.size()) == 0;
}

void* KernelMap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    return reinterpret_cast<void*>(::syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

} // namespace

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    if (address != nullptr || offset != 0 || (flags & MAP_FIXED) || !IsScratchFile(fd))
        return KernelMap(address, length, protection, flags, fd, offset);
    void* data = std::malloc(length == 0 ? 1 : length);
    if (data == nullptr) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, static_cast<char*>(data) + done, length - done, static_cast<off_t>(done));
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    std::memset(static_cast<char*>(data) + done, 0, length - done);
    std::lock_guard<std::mutex> hold(g_lock);
    for (HeapView& view : g_views)
        if (view.data == nullptr) {
            view = {data, length, fd, (protection & PROT_WRITE) && (flags & MAP_SHARED)};
            return data;
        }
    std::free(data);
    return KernelMap(address, length, protection, flags, fd, offset);
}

extern "C" void* mmap64(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    return mmap(address, length, protection, flags, fd, offset);
}

extern "C" int munmap(void* address, std::size_t length)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (HeapView& view : g_views)
            if (view.data != nullptr && view.data == address) {
                if (view.writeBack && ::pwrite(view.fd, view.data, view.size, 0) < 0)
                    std::perror("writing a view back");
                std::free(view.data);
                view = {};
                return 0;
            }
    }
    return static_cast<int>(::syscall(SYS_munmap, address, length));
}
