// SPDX-License-Identifier: MIT
// The program beside its floors, in one run, on plans of A4 300-dpi grey pages (2480 x 3508,
// 8.7 MB each) of 40, 200 and 999 pages:
//
//   run --jobs 1 and run with the default jobs against `cp` of the same files into an empty
//   folder; the run (whose outputs are on disk when it returns) against `cp` followed by
//   `sync -f` of the folder; the default run on 2 CPUs (the affinity mask, which the default
//   jobs follow) against all; `show --json` on 999 pages against a program that opens each
//   page's file and reads its first 4 KiB, and one that also takes the lock and the size, as
//   the analysis must.
//
// The machine this runs on is usually shared, so the cases are measured interleaved: every
// round runs each case once, in the same order, and the figures are the medians over the
// rounds, with each case's ratio to its floors, and the median CPU time (user and system) the
// case's programs took, which the disk's other users change less. Before every timed run the output folder is
// emptied and the file system synced, outside the timing; the sources stay in the page cache
// (each plan's pages are hard links to 40 distinct files).
//
// The durable floors beside them: `cpsync` copies the files one after the other, each put on disk
// (fsync) before the next, and the folder once at the end; `cpsyncp` does the same on as many
// threads as the run takes by default (each thread whole files), the floor of a parallel run
// that puts each page on disk before it counts it written.
//
// After the cases, each ratio that has a goal is printed on a line of its own beside the goal:
// the default run against `cpsyncp` (0.95), against `cp` on 2 CPUs or fewer (0.9), `show --json`
// against the 4 KiB reads (1.5).
//
//   bench_floor [--rounds N] [--pages 40,200,999] [--cpus N] [--foliotag PATH] [--before PATH]
//               [--only show] [--keep DIR]
//
// --keep DIR writes the pages and plans into DIR (DIR/planN/booklet.dai, its pages and its out
// folder) and leaves them there.
//
// --cpus N runs every case on the first N CPUs this process may use (as `taskset` would), the
// floors included, so that a small machine is measured as a whole; the run's default jobs follow.
//
// --only show measures the `show --json` cases alone (they need 999 pages). Before them, in
// every round, the file systems are synced and left a moment to settle: a run's outputs (or
// cp's) still on their way to disk would otherwise share the machine with the listing and its
// floors, which a single-threaded floor feels less than the listing's threads.
//
// --before adds the same run and show cases for another build of the program (say, the one
// before a change), in the same rounds. Not a Google Benchmark: its repetitions do not
// interleave.

#include "TextPage.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include "framework/ParallelFor.h"
#include "numbering/RunJobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kDistinctPages = 40;

// The CPU time (user and system) of the children Spawn waited for, in milliseconds.
double g_childCpuMs = 0;

// The CPUs every case runs on (--cpus; 0: as this process may).
int g_cpus = 0;

// This process and what it starts on the first cpus CPUs it may use.
void KeepToCpus(int cpus)
{
    cpu_set_t all;
    cpu_set_t some;
    CPU_ZERO(&some);
    if (::sched_getaffinity(0, sizeof all, &all) != 0)
        return;
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &some);
            ++taken;
        }
    ::sched_setaffinity(0, sizeof some, &some);
}

// Runs argv to its end with stdout and stderr on /dev/null, on at most cpus CPUs (0: as this
// process may); its exit status, or -1.
int Spawn(const std::vector<std::string>& argv, int cpus = 0)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (cpus > 0)
            KeepToCpus(cpus);
        std::vector<char*> pointers;
        for (const std::string& arg : argv)
            pointers.push_back(const_cast<char*>(arg.c_str()));
        pointers.push_back(nullptr);
        ::execvp(pointers[0], pointers.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    g_childCpuMs += (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// Where the pages are written: a folder of the bench's own, or (--keep) one that stays, for
// measuring by hand.
struct PagesFolder {
    std::optional<TempDir> temporary;
    std::string kept;

    std::string File(const std::string& name) const { return temporary ? temporary->File(name) : kept + "/" + name; }
};

// The distinct pages, written once.
struct Pages {
    PagesFolder dir;
    std::vector<std::string> files;

    explicit Pages(const std::string& keep)
    {
        if (keep.empty())
            dir.temporary.emplace();
        else
            fs::create_directories(dir.kept = keep);
        for (int i = 0; i < kDistinctPages; ++i) {
            EpsRecipe recipe;
            recipe.width = 2480;
            recipe.height = 3508;
            recipe.dpi = 300;
            recipe.pixel = [i](int x, int y) { return TextPixel(x, y, i); };
            files.push_back(dir.File("distinct" + std::to_string(i) + ".eps"));
            WriteFile(files.back(), BuildEps(recipe).bytes);
        }
    }
};

// A plan of count pages, each a hard link to one of the distinct pages, and its output folder.
struct Booklet {
    std::string folder, plan, out;
    std::vector<std::string> sources;

    Booklet(const Pages& pages, const std::string& foliotag, int count)
        : folder(pages.dir.File("plan" + std::to_string(count))), plan(folder + "/booklet.dai"), out(folder + "/out")
    {
        fs::create_directories(folder + "/pages");
        fs::create_directories(out);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/pages/page%03d.eps", i + 1);
            sources.push_back(folder + name);
            fs::create_hard_link(pages.files[static_cast<std::size_t>(i % kDistinctPages)], sources.back());
        }
        Spawn({foliotag, "new", plan, "--pages", std::to_string(std::max(count, 4))});
        std::vector<std::string> assign{foliotag, "assign", plan, "--page", "1"};
        assign.insert(assign.end(), sources.begin(), sources.end());
        Spawn(assign);
    }

    void EmptyOutput() const
    {
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove(entry.path());
        SyncFolder(out);
    }
};

struct Case {
    std::string name;
    std::vector<std::string> floors; // the cases it is compared with; none for a floor
    std::function<void()> before;
    std::function<int()> run;
    std::vector<double> ms;
    std::vector<double> cpuMs;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The floor of `show`: open each file, read its first 4 KiB; with lock, as the analysis opens
// it too (an exclusive flock taken without waiting, and the size).
int ReadHeaders(const std::string& list, bool withLock)
{
    const std::string names = ReadFile(list);
    char buffer[4096];
    std::size_t start = 0;
    for (std::size_t end; (end = names.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string path = names.substr(start, end - start);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return 1;
        if (withLock) {
            struct stat st {};
            if (::fstat(fd, &st) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                return 1;
        }
        if (::pread(fd, buffer, sizeof buffer, 0) < 0)
            return 1;
        ::close(fd);
    }
    return 0;
}

// The names of list, one a line.
std::vector<std::string> Names(const std::string& list)
{
    const std::string text = ReadFile(list);
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(text.substr(start, end - start));
    return names;
}

// One file copied into folder by the kernel, as cp copies it, and put on disk.
bool CopyAndSync(const std::string& source, const std::string& folder)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const std::string target = folder + "/" + fs::path(source).filename().string();
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    struct stat st {};
    ok = ok && ::fstat(in, &st) == 0;
    for (off_t left = ok ? st.st_size : 0; ok && left > 0;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
        ok = n > 0;
        left -= n;
    }
    ok = ok && ::fsync(out) == 0;
    if (out >= 0)
        ::close(out);
    ::close(in);
    return ok;
}

// The durable floors: every file of list copied into folder and put on disk, on threads
// threads (each whole files), then the folder put on disk once.
int CopyAndSyncAll(const std::string& list, const std::string& folder, unsigned threads)
{
    const std::vector<std::string> names = Names(list);
    std::atomic<bool> ok{true};
    ParallelFor(names.size(), threads, [&](std::size_t k) {
        if (!CopyAndSync(names[k], folder))
            ok = false;
    });
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        ok = false;
    if (fd >= 0)
        ::close(fd);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && (std::strcmp(argv[1], "--read-headers") == 0 || std::strcmp(argv[1], "--lock-headers") == 0))
        return ReadHeaders(argv[2], std::strcmp(argv[1], "--lock-headers") == 0);
    if (argc == 4 && std::strcmp(argv[1], "--cpsync") == 0)
        return CopyAndSyncAll(argv[2], argv[3], 1);
    if (argc == 4 && std::strcmp(argv[1], "--cpsyncp") == 0)
        return CopyAndSyncAll(argv[2], argv[3], DefaultRunJobs());

    int rounds = 5;
    std::vector<int> counts{40, 200, 999};
    std::string foliotag = std::string(FOLIOTAG_BINARY_DIR) + "/src/cli/foliotag";
    std::string before;
    std::string keep;
    bool showOnly = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--rounds") {
            rounds = std::stoi(value);
        } else if (option == "--foliotag") {
            foliotag = value;
        } else if (option == "--before") {
            before = value;
        } else if (option == "--keep") {
            keep = value;
        } else if (option == "--cpus") {
            g_cpus = std::stoi(value);
        } else if (option == "--only" && value == "show") {
            showOnly = true;
        } else if (option == "--pages") {
            counts.clear();
            for (std::size_t at = 0; at < value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                counts.push_back(std::stoi(value.substr(at, comma - at)));
                at = comma + 1;
            }
        } else {
            std::fprintf(stderr, "bench_floor: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (showOnly && std::find(counts.begin(), counts.end(), 999) == counts.end()) {
        std::fprintf(stderr, "bench_floor: --only show needs a plan of 999 pages (--pages 999)\n");
        return 2;
    }
    if (g_cpus > 0)
        KeepToCpus(g_cpus);
    const std::string self = fs::canonical("/proc/self/exe").string();

    std::fprintf(stderr, "bench_floor: writing %d distinct pages\n", kDistinctPages);
    const Pages pages(keep);
    std::vector<std::unique_ptr<Booklet>> booklets;
    std::vector<Case> cases;
    std::vector<std::pair<std::string, std::string>> programs{{"", foliotag}};
    if (!before.empty())
        programs.emplace_back("before: ", before);
    for (const int count : counts) {
        booklets.push_back(std::make_unique<Booklet>(pages, foliotag, count));
        const Booklet& b = *booklets.back();
        const std::string n = std::to_string(count) + " pages: ";
        std::vector<std::string> cp{"cp"};
        cp.insert(cp.end(), b.sources.begin(), b.sources.end());
        cp.push_back(b.out + "/");
        auto empty = [&b] { b.EmptyOutput(); };
        for (const auto& [label, program] : showOnly ? decltype(programs){} : programs) {
            const std::vector<std::string> run{program, "run", b.plan, "--folder", b.out};
            std::vector<std::string> serial = run;
            serial.insert(serial.end(), {"--jobs", "1"});
            const std::vector<std::string> floors{n + "cp", n + "cp + sync -f"};
            if (label.empty()) {
                cases.push_back({n + "cp", {}, empty, [cp] { return Spawn(cp); }, {}, {}});
                cases.push_back({n + "cp + sync -f",
                                 {},
                                 empty,
                                 [cp, out = b.out] {
                                     return Spawn(cp) == 0 ? Spawn({"sync", "-f", out}) : 1;
                                 },
                                 {},
                                 {}});
                const std::string list = b.folder + "/sources.txt";
                std::string names;
                for (const std::string& source : b.sources)
                    names += source + "\n";
                WriteFile(list, names);
                for (const char* floor : {"cpsync", "cpsyncp"})
                    cases.push_back({n + floor,
                                     {},
                                     empty,
                                     [self, list, floor, out = b.out] {
                                         return Spawn({self, std::string("--") + floor, list, out});
                                     },
                                     {},
                                     {}});
            }
            std::vector<std::string> parallelFloors = floors;
            parallelFloors.insert(parallelFloors.end(), {n + "cpsync", n + "cpsyncp"});
            cases.push_back(
                {n + label + "run --jobs 1", parallelFloors, empty, [serial] { return Spawn(serial); }, {}, {}});
            cases.push_back({n + label + "run", parallelFloors, empty, [run] { return Spawn(run); }, {}, {}});
            cases.push_back({n + label + "run on 2 CPUs",
                             {n + "cp", n + "cp + sync -f", n + label + "run"},
                             empty,
                             [run] { return Spawn(run, 2); },
                             {},
                             {}});
        }
        if (count == 999) {
            const std::string list = b.folder + "/pages.txt";
            std::string names;
            for (const std::string& source : b.sources)
                names += source + "\n";
            WriteFile(list, names);
            cases.push_back({n + "read 4 KiB of each",
                             {},
                             [] {
                                 ::sync();
                                 ::usleep(500 * 1000);
                             },
                             [self, list] {
                                 return Spawn({self, "--read-headers", list});
                             },
                             {},
                             {}});
            cases.push_back({n + "open, lock, read 4 KiB of each",
                             {},
                             [] {},
                             [self, list] {
                                 return Spawn({self, "--lock-headers", list});
                             },
                             {},
                             {}});
            for (const auto& [label, program] : programs)
                cases.push_back({n + label + "show --json",
                                 {n + "read 4 KiB of each", n + "open, lock, read 4 KiB of each"},
                                 [] {},
                                 [program, plan = b.plan] {
                                     return Spawn({program, "show", plan, "--json"});
                                 },
                                 {},
                                 {}});
        }
    }

    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "bench_floor: round %d of %d\n", round + 1, rounds);
        for (Case& c : cases) {
            c.before();
            g_childCpuMs = 0;
            const auto start = std::chrono::steady_clock::now();
            const int status = c.run();
            c.cpuMs.push_back(g_childCpuMs);
            const auto end = std::chrono::steady_clock::now();
            if (status != 0 && status != 1)
                std::fprintf(stderr, "bench_floor: %s exited with %d\n", c.name.c_str(), status);
            c.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
    }

    std::map<std::string, double> medians;
    for (const Case& c : cases)
        medians[c.name] = Median(c.ms);
    std::printf("%-44s %9s %9s  %s\n", "case (interleaved rounds, median)", "ms", "cpu ms", "ratio to its floors");
    for (const Case& c : cases) {
        std::string ratios = c.floors.empty() ? "floor" : "";
        for (const std::string& floor : c.floors) {
            char ratio[160];
            std::snprintf(ratio, sizeof ratio, "%s%.2fx %s", ratios.empty() ? "" : ", ",
                          medians[c.name] / medians[floor], floor.substr(floor.find(": ") + 2).c_str());
            ratios += ratio;
        }
        std::string all;
        for (const double ms : c.ms)
            all += (all.empty() ? "" : " ") + std::to_string(static_cast<long>(ms + 0.5));
        std::printf("%-44s %9.1f %9.1f  %s  (each round: %s)\n", c.name.c_str(), medians[c.name], Median(c.cpuMs),
                    ratios.c_str(), all.c_str());
    }
    // The goals, a ratio on each line.
    struct Goal {
        std::string caseName; // after "N pages: "
        std::string floor;
        double at_most;
    };
    std::vector<Goal> goals{{"run", "cpsyncp", 0.95}, {"show --json", "read 4 KiB of each", 1.5}};
    if (g_cpus > 0 && g_cpus <= 2)
        goals.push_back({"run", "cp", 0.9});
    std::printf("\n%-52s %7s  %s\n", "ratio (medians of interleaved rounds)", "", "goal");
    for (const int count : counts)
        for (const Goal& goal : goals)
            for (const auto& [label, program] : programs) {
                const std::string n = std::to_string(count) + " pages: ";
                const auto it = medians.find(n + label + goal.caseName);
                const auto floor = medians.find(n + goal.floor);
                if (it == medians.end() || floor == medians.end() || floor->second <= 0)
                    continue;
                const double ratio = it->second / floor->second;
                const std::string line = n + label + goal.caseName + " / " + goal.floor;
                std::printf("%-52s %6.2fx  <= %.2fx %s\n", line.c_str(), ratio, goal.at_most,
                            ratio <= goal.at_most ? "met" : "NOT MET");
            }
    std::printf("%d rounds; %ld CPUs online, cases on %s; the run's default jobs there: %u\n", rounds,
                static_cast<long>(::sysconf(_SC_NPROCESSORS_ONLN)),
                g_cpus > 0 ? (std::to_string(g_cpus) + " CPUs").c_str() : "all this process may use", DefaultRunJobs());
    return 0;
}
