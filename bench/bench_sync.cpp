// SPDX-License-Identifier: MIT
// Ways of putting a folder of new files on disk, on 24 files of an A4 300-dpi grey page's size
// (8.7 MB) written by 8 threads, each into an unnamed file renamed to its name when written, as
// the run writes its copies:
//
//   0 per rename: each file synced before its rename, the folder synced after every rename;
//   1 at the end: each file synced before its rename, the folder synced once at the end;
//   2 syncfs first: every file written under a hidden name, one syncfs, then the renames and
//     one folder sync;
//   3 as `cp` + `sync`: the files written and renamed, one syncfs at the end, which makes no
//     file durable before the end and lets a cut before it leave renamed files without data.
//
// The run publishes its copies the first way (PrivateFile::Publish), so that each page it
// reports is on disk; bench_run.cpp measures the run itself beside `cp` and a sync.
//
// Each on the temporary folder (the machine's own disk), a loop-mounted XFS with reflink=1 and a
// loop-mounted ext4 (the loop mounts need root). Before each iteration the folder is emptied
// and the file system synced, outside the timing.
//
// Counters: files_per_second.

#include "TextPage.h"
#include "support/LoopMount.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 24;
constexpr int kThreads = 8;
constexpr std::size_t kWidth = 2480, kHeight = 3508;

enum Way { kPerRename, kAtEnd, kSyncfsFirst, kCpThenSync };
const char* const kWayNames[] = {"per rename", "at the end", "syncfs first", "as cp + sync"};

const std::string& PageBytes()
{
    static const std::string bytes = [] {
        std::string page(kWidth * kHeight, '\0');
        for (std::size_t y = 0; y < kHeight; ++y)
            for (std::size_t x = 0; x < kWidth; ++x)
                page[y * kWidth + x] = static_cast<char>(TextPixel(static_cast<int>(x), static_cast<int>(y), 0));
        return page;
    }();
    return bytes;
}

struct Folders {
    TempDir dir;
    LoopMount xfs{dir.Path(), 2ll << 30, LoopFileSystem::Xfs};
    LoopMount ext4{dir.Path(), 2ll << 30, LoopFileSystem::Ext4};
    std::string plain = dir.File("plain");
    Folders() { fs::create_directory(plain); }
};

// The folder of argument kind (0 the temporary folder, 1 XFS, 2 ext4); empty when it cannot be had.
std::string FolderOf(benchmark::State& state, int kind)
{
    static Folders folders;
    const LoopMount* disk = kind == 1 ? &folders.xfs : kind == 2 ? &folders.ext4 : nullptr;
    if (disk == nullptr)
        return folders.plain;
    if (!disk->Mounted()) {
        state.SkipWithError(disk->Error().c_str());
        return {};
    }
    return disk->Path();
}

bool WriteAll(int fd, const std::string& bytes, std::size_t seed)
{
    std::string head = std::to_string(seed);
    if (::pwrite(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
        return false;
    for (std::size_t done = head.size(); done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The files written the given way; false when a step failed.
bool WriteFiles(const std::string& folder, Way way)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::atomic<int> next{0};
    std::atomic<bool> ok{dir >= 0};
    auto work = [&] {
        for (int k; (k = next.fetch_add(1)) < kFiles;) {
            const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
            const std::string hidden = folder + "/.hidden" + std::to_string(k);
            const std::string name = folder + "/P" + std::to_string(k) + ".eps";
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            bool done = fd >= 0 && WriteAll(fd, PageBytes(), static_cast<std::size_t>(k));
            if (done && way != kSyncfsFirst && way != kCpThenSync)
                done = ::fsync(fd) == 0;
            done = done && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (done && way != kSyncfsFirst)
                done = ::rename(hidden.c_str(), name.c_str()) == 0;
            if (done && way == kPerRename)
                done = ::fsync(dir) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!done)
                ok = false;
        }
    };
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back(work);
    }
    if (ok && way == kAtEnd)
        ok = ::fsync(dir) == 0;
    if (ok && way == kSyncfsFirst) {
        ok = ::syncfs(dir) == 0;
        for (int k = 0; ok && k < kFiles; ++k)
            ok = ::rename((folder + "/.hidden" + std::to_string(k)).c_str(),
                          (folder + "/P" + std::to_string(k) + ".eps").c_str()) == 0;
        ok = ok && ::fsync(dir) == 0;
    }
    if (ok && way == kCpThenSync)
        ok = ::syncfs(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    return ok;
}

void Empty(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            fs::remove(entry.path());
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(dir);
    ::close(dir);
}

// Arguments: the way (0 to 3) and the folder (0 the temporary folder, 1 XFS, 2 ext4).
void BM_Sync(benchmark::State& state)
{
    const Way way = static_cast<Way>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    const std::string folder = FolderOf(state, kind);
    if (folder.empty())
        return;
    PageBytes();
    state.SetLabel(std::string(kWayNames[way]) + (kind == 0 ? ", temporary folder" : kind == 1 ? ", xfs" : ", ext4"));
    for (auto _ : state) {
        state.PauseTiming();
        Empty(folder);
        state.ResumeTiming();
        if (!WriteFiles(folder, way)) {
            state.SkipWithError(std::strerror(errno));
            break;
        }
    }
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Sync)
    ->ArgsProduct({{kPerRename, kAtEnd, kSyncfsFirst, kCpThenSync}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

} // namespace

BENCHMARK_MAIN();
