// SPDX-License-Identifier: MIT
#include "framework/UsableCpus.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Works out how many processors this process may use. UsableCpus counts those of the affinity
// mask, and CpusAllowedBy lowers that by the cgroup v2 quotas, each turned into whole processors
// by CpusOfQuota. A file that cannot be read comes back as empty text, which counts as no limit.
// The result is at least 1.
std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cgroup v2 path of this process ("0::/user.slice/..."), or nothing.
std::optional<std::string> OwnGroup(const std::string& file)
{
    std::istringstream lines(FileText(file));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("0::", 0) == 0)
            return line.substr(3);
    return std::nullopt;
}

} // namespace

std::optional<unsigned> CpusOfQuota(std::string_view cpuMax)
{
    const auto blank = cpuMax.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view quotaText = cpuMax.substr(0, blank);
    std::string_view periodText = cpuMax.substr(blank + 1);
    while (!periodText.empty() && (periodText.back() == '\n' || periodText.back() == ' '))
        periodText.remove_suffix(1);
    unsigned long long quota = 0, period = 0;
    const auto q = std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota);
    const auto p = std::from_chars(periodText.data(), periodText.data() + periodText.size(), period);
    // Both numbers must fill their whole text. "max 100000", the form for no limit, fails here and
    // gives nothing.
    if (q.ec != std::errc{} || q.ptr != quotaText.data() + quotaText.size() || p.ec != std::errc{} ||
        p.ptr != periodText.data() + periodText.size() || period == 0 || quota == 0)
        return std::nullopt;
    // Rounded up: "150000 100000" gives 249999 / 100000 = 2, and "50000 100000" gives 1.
    return static_cast<unsigned>(std::max<unsigned long long>(1, (quota + period - 1) / period));
}

unsigned CpusAllowedBy(const CgroupFiles& files, unsigned cpus)
{
    if (const auto group = OwnGroup(files.ownGroup)) {
        // The tightest quota on the way from this group up to the root.
        std::string path = *group;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        for (;;) {
            // The root group adds no path of its own, which avoids a doubled slash.
            const std::string folder = path == "/" ? files.root : files.root + path;
            // A quota on an outer group binds the groups inside it, so the smallest one counts.
            if (const auto granted = CpusOfQuota(FileText(folder + "/cpu.max")))
                cpus = std::min(cpus, *granted);
            if (path.empty() || path == "/")
                break;
            const auto slash = path.find_last_of('/');
            // Goes one group up: "/a/b" becomes "/a", then "/", where the loop ends after reading
            // it.
            path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
        }
    }
    return std::max(cpus, 1u);
}

unsigned UsableCpus()
{
    unsigned cpus = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call can fail, for one when the machine has more processors than cpu_set_t holds; cpus
    // then stays 0 and the next step supplies a count.
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cpus = static_cast<unsigned>(CPU_COUNT(&set));
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
    if (cpus == 0)
        cpus = std::max(1u, std::thread::hardware_concurrency());
    return CpusAllowedBy(CgroupFiles{}, cpus);
}
