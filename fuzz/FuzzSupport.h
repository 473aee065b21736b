// SPDX-License-Identifier: MIT
#pragma once

// What the fuzz targets share: a scratch folder for the files the readers insist on opening by
// name, and a loud stop for a broken invariant (a crash is what libFuzzer and the replay
// runner both report).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

// The replay runner sets this: every costly cross-check runs for every input, where a fuzzing
// run samples them to keep its pace.
inline bool thorough = false;

// Set by the targets that map their scratch files: HeapMappings.cpp then serves those views
// from the heap, where the sanitizers see their exact end.
inline bool heapMappings = false;

// A cheap, stable choice of the inputs that get the costly checks while fuzzing.
inline bool Sampled(const std::uint8_t* data, std::size_t size, unsigned oneIn)
{
    if (thorough)
        return true;
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h % oneIn == 0;
}

// One folder per process, in memory when the system offers it, so a run writes nothing to disk.
inline const std::string& ScratchFolder()
{
    // Never destroyed, so the clean-up at exit still knows the name.
    static const std::string* const folder = [] {
        std::string pattern =
            (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/foliotag-fuzz-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return new std::string(pattern);
    }();
    // A run that ends normally leaves nothing behind; a crash keeps the files to look at.
    static const bool cleanUp = std::atexit([] {
                                    std::error_code ignored;
                                    std::filesystem::remove_all(*folder, ignored);
                                }) == 0;
    (void)cleanUp;
    return *folder;
}

inline std::string ScratchFile(std::string_view name)
{
    return ScratchFolder() + "/" + std::string(name);
}

// Replaces the file's content with bytes (mode 0644).
inline void PutFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

inline std::string GetFile(const std::string& path)
{
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// Aborts with the broken invariant's text.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

} // namespace fuzz
