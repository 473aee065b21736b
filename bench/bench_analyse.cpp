// SPDX-License-Identifier: MIT
// Opening a 999-page plan whose pages are A4 300-dpi grey EPS files (2480 x 3508, about 8.7 MB
// each), next to a baseline that reads the first 4 KiB of each page's file. Opening analyses
// every page, and the analysis should cost about what reading the header costs: it reads the
// file's first block with pread, and reads on only when the header lacks what it looks for.
//
// Twenty distinct files are generated once into a temporary folder and reused across the pages,
// so both sides run over a warm page cache.

#include "eps/ScanPrimitives.h"
#include "framework/CException.h"
#include "framework/ExclusiveFile.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t kPages = 999;
constexpr int kDistinctFiles = 20;

struct PlanOnDisk {
    TempDir dir;
    std::vector<std::string> pagePaths;
    std::string planPath;

    PlanOnDisk()
    {
        std::vector<std::string> files;
        for (int i = 0; i < kDistinctFiles; ++i) {
            EpsRecipe recipe;
            recipe.width = 2480;
            recipe.height = 3508;
            recipe.dpi = 300;
            recipe.pixel = [i](int x, int y) { return static_cast<std::uint8_t>(128 + (x / 8 + y / 8 + i) % 128); };
            files.push_back(dir.File("page" + std::to_string(i + 1) + ".eps"));
            WriteFile(files.back(), BuildEps(recipe).bytes);
        }
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(kPages);
        for (std::uint32_t i = 0; i < kPages; ++i) {
            doc.m_pages[i]->m_sourcePath = files[i % kDistinctFiles];
            pagePaths.push_back(doc.m_pages[i]->m_sourcePath);
        }
        planPath = dir.File("booklet.dai");
        doc.OnSaveDocument(planPath);
    }
};

PlanOnDisk& Plan()
{
    static PlanOnDisk plan;
    return plan;
}

// Every page analysed as a grey binary 300-dpi page (299 after truncation).
bool AllAnalysed(const CFoliotagDoc& doc)
{
    if (doc.m_pageCount != kPages)
        return false;
    for (std::uint32_t i = 0; i < kPages; ++i) {
        const PageRecord& page = *doc.m_pages[i];
        if (page.m_widthPixels != 2480 || page.m_colorKind != ColorGrey || page.m_dpi != 299 ||
            page.m_dataKeyword != "beginimage")
            return false;
    }
    return true;
}

void BM_OpenPlan(benchmark::State& state)
{
    PlanOnDisk& plan = Plan();
    bool checked = false;
    for (auto _ : state) {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        try {
            doc.OnOpenDocument(plan.planPath);
        } catch (const CException& e) {
            state.SkipWithError(e.what());
            return;
        }
        benchmark::DoNotOptimize(doc.m_pages[kPages - 1]->m_dpi);
        if (!checked) {
            state.PauseTiming();
            checked = true;
            if (!AllAnalysed(doc)) {
                state.SkipWithError("the pages were not analysed as grey 300-dpi pages");
                return;
            }
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_OpenPlan)->Unit(benchmark::kMillisecond);

// The analysis alone, on a plan already open.
void BM_AnalyseEveryPage(benchmark::State& state)
{
    PlanOnDisk& plan = Plan();
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.OnOpenDocument(plan.planPath);
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < kPages; ++i)
            doc.AnalysePage(static_cast<int>(i));
        benchmark::DoNotOptimize(doc.m_pages[kPages - 1]->m_dpi);
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_AnalyseEveryPage)->Unit(benchmark::kMillisecond);

void BM_BaselineRead4KiB(benchmark::State& state)
{
    PlanOnDisk& plan = Plan();
    char buffer[4096];
    for (auto _ : state) {
        for (const std::string& path : plan.pagePaths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                state.SkipWithError("cannot open a page file");
                return;
            }
            benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
            ::close(fd);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_BaselineRead4KiB)->Unit(benchmark::kMillisecond);

// The floor of any analysis: the exclusive open with its lock, then a 4 KiB read.
void BM_ExclusiveOpenRead4KiB(benchmark::State& state)
{
    PlanOnDisk& plan = Plan();
    char buffer[4096];
    for (auto _ : state) {
        for (const std::string& path : plan.pagePaths) {
            ExclusiveFile file;
            if (!file.Open(path, false)) {
                state.SkipWithError("cannot open a page file");
                return;
            }
            benchmark::DoNotOptimize(::pread(file.Fd(), buffer, sizeof buffer, 0));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_ExclusiveOpenRead4KiB)->Unit(benchmark::kMillisecond);

// Cold: a hundred pages of their own, dropped from the page cache before each pass
// (posix_fadvise DONTNEED, which needs no privileges for pages already on disk), analysed or
// read 4 KiB of. Counter read_mib_per_pass: what a pass read from the disk, from
// /proc/self/io (read_bytes), where the kernel counts it.
constexpr int kColdPages = 100;

struct ColdPages {
    TempDir dir;
    std::vector<std::string> paths;
    ColdPages()
    {
        for (int i = 0; i < kColdPages; ++i) {
            EpsRecipe recipe;
            recipe.width = 2480;
            recipe.height = 3508;
            recipe.dpi = 300;
            recipe.pixel = [i](int x, int y) { return static_cast<std::uint8_t>(128 + (x / 8 + y / 8 + i) % 128); };
            paths.push_back(dir.File("cold" + std::to_string(i + 1) + ".eps"));
            WriteFile(paths.back(), BuildEps(recipe).bytes);
        }
        ::sync();
    }
    void Drop() const
    {
        for (const std::string& path : paths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
};

ColdPages& Cold()
{
    static ColdPages pages;
    return pages;
}

std::uint64_t DiskReadBytes()
{
    const std::string io = ReadFile("/proc/self/io");
    const auto at = io.find("read_bytes:");
    return at == std::string::npos ? 0 : std::stoull(io.substr(at + 11));
}

template <typename Pass> void ColdPasses(benchmark::State& state, Pass pass)
{
    ColdPages& cold = Cold();
    std::uint64_t read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cold.Drop();
        const std::uint64_t before = DiskReadBytes();
        state.ResumeTiming();
        pass(cold.paths);
        state.PauseTiming();
        read += DiskReadBytes() - before;
        state.ResumeTiming();
    }
    state.counters["read_mib_per_pass"] =
        static_cast<double>(read) / 1048576.0 / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * kColdPages);
}

void BM_ColdAnalyse(benchmark::State& state)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(kColdPages);
    ColdPasses(state, [&](const std::vector<std::string>& paths) {
        for (int i = 0; i < kColdPages; ++i) {
            doc.m_pages[static_cast<std::size_t>(i)]->m_sourcePath = paths[static_cast<std::size_t>(i)];
            doc.AnalysePage(i);
        }
        benchmark::DoNotOptimize(doc.m_pages[kColdPages - 1]->m_dpi);
    });
    if (doc.m_pages[kColdPages - 1]->m_dpi != 299)
        state.SkipWithError("the pages were not analysed");
}
BENCHMARK(BM_ColdAnalyse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ColdRead4KiB(benchmark::State& state)
{
    char buffer[4096];
    ColdPasses(state, [&](const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
            ::close(fd);
        }
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_ColdRead4KiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The stamp's backward search for the data keyword over a whole page, next to one memrchr pass
// over the same bytes. Arg 0: the builder's page, whose image holds no byte of the keyword's
// last letter; arg 1: a flat tint of that very byte (0x65), the search's worst case.
std::string PageBytes(bool flatTint)
{
    EpsRecipe recipe;
    recipe.width = 2480;
    recipe.height = 3508;
    if (flatTint)
        recipe.pixel = [](int, int) { return std::uint8_t{'e'}; };
    return BuildEps(recipe).bytes;
}

const std::string& Page(bool flatTint)
{
    static const std::string plain = PageBytes(false);
    static const std::string tint = PageBytes(true);
    return flatTint ? tint : plain;
}

void BM_FindBytesReverseWholePage(benchmark::State& state)
{
    const std::string& page = Page(state.range(0) != 0);
    const auto* data = reinterpret_cast<const unsigned char*>(page.data());
    // The last occurrence is the line before the image bytes: the search crosses the image.
    const auto count = static_cast<std::ptrdiff_t>(page.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(FindBytesReverse(data, "beginimage", count));
    state.SetBytesProcessed(state.iterations() * count);
}
BENCHMARK(BM_FindBytesReverseWholePage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MemrchrWholePage(benchmark::State& state)
{
    const std::string& page = Page(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(::memrchr(page.data(), 'Q', page.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_MemrchrWholePage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
