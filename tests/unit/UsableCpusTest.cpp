// SPDX-License-Identifier: MIT
// The default number of workers: the CPUs this process may use, not the machine's.
#include "framework/UsableCpus.h"
#include "support/InChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sched.h>
#include <string>
#include <thread>

namespace {

// The text holds a quota and a period, and their ratio is rounded up: 150000 / 100000 is 1.5 and
// gives 2, while 50000 / 100000 gives 1, not 0. No value means no limit, which is also the answer
// for unreadable text and for a period of 0, which cannot be divided by.
TEST(UsableCpus, AQuotaGrantsItsCpusRoundedUp)
{
    struct Case {
        const char* text;
        std::optional<unsigned> cpus;
    };
    for (const Case& c : {Case{"200000 100000\n", 2u}, Case{"150000 100000", 2u}, Case{"50000 100000", 1u},
                          Case{"max 100000\n", std::nullopt}, Case{"", std::nullopt}, Case{"abc", std::nullopt},
                          Case{"100000 0", std::nullopt}})
        EXPECT_EQ(CpusOfQuota(c.text), c.cpus) << c.text;
}

// A cgroup tree of its own: the group each case puts the process in, the cpu.max files on the
// way up (path under the root, text), the affinity mask's count, and what that allows.
TEST(UsableCpus, TheTightestQuotaOnTheWayUpTheTreeAndTheMaskLimitThem)
{
    struct Case {
        const char* own;
        std::map<std::string, std::string> quotas;
        unsigned affinity;
        unsigned cpus;
    };
    // The smallest quota from the process's own group up to the root wins, capped by the mask: 4
    // at a and 3 at a/b give 3 under a mask of 15. A quota off that path does not count, nor does
    // one when the group file has no "0::" line. A mask count of 0 still yields 1.
    const Case cases[] = {
        {"0::/a/b/c\n", {{"a", "200000 100000\n"}, {"a/b", "max 100000\n"}}, 15, 2},
        {"0::/a/b/c\n", {{"a", "400000 100000\n"}, {"a/b", "300000 100000\n"}, {"a/b/c", "max 100000\n"}}, 15, 3},
        {"0::/a/b/c\n", {{"", "200000 100000\n"}, {"a", "400000 100000\n"}}, 15, 2},
        {"0::/a/b/c\n", {{"a/b/c", "50000 100000\n"}, {"a", "800000 100000\n"}}, 15, 1},
        {"0::/a/b/c/\n", {{"a/b", "250000 100000\n"}}, 15, 3},
        {"0::/a\n", {{"a", "800000 100000\n"}}, 2, 2},
        {"0::/\n", {{"", "300000 100000\n"}}, 15, 3},
        {"0::/\n", {{"a", "100000 100000\n"}}, 15, 15},
        {"12:cpu,cpuacct:/a\n1:name=systemd:/a\n", {{"a", "100000 100000\n"}}, 8, 8},
        {"", {{"a", "100000 100000\n"}}, 8, 8},
        {"0::/gone/away\n", {}, 4, 4},
        {"0::/a\n", {{"a", "not a quota"}}, 6, 6},
        {"0::/a\n", {}, 0, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string root = dir.File("cgroup");
        // Each case gets a fresh tree, so no cpu.max is left from the one before. /gone/away is
        // not created, so that case names a group without a directory.
        std::filesystem::create_directories(root + "/a/b/c");
        // An empty group name stands for the root's own cpu.max.
        for (const auto& [group, text] : c.quotas)
            WriteFile(group.empty() ? root + "/cpu.max" : root + "/" + group + "/cpu.max", text);
        WriteFile(dir.File("self-cgroup"), c.own);
        EXPECT_EQ(CpusAllowedBy(CgroupFiles{root, dir.File("self-cgroup")}, c.affinity), c.cpus) << c.own;
    }
}

TEST(UsableCpus, TheAffinityMaskLimitsThem)
{
    EXPECT_GE(UsableCpus(), 1u);
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    EXPECT_LE(UsableCpus(), std::max(1u, std::thread::hardware_concurrency()));
    // Run in a child process because the narrowed mask would otherwise stay in force for later
    // tests. An empty string means success; other text says what failed.
    EXPECT_EQ(InChild([] {
                  cpu_set_t one;
                  CPU_ZERO(&one);
                  cpu_set_t all;
                  if (::sched_getaffinity(0, sizeof all, &all) != 0)
                      return std::string("no affinity");
                  // Picks the first CPU already in the mask rather than CPU 0, which this process
                  // may not be allowed to use.
                  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                      if (CPU_ISSET(cpu, &all)) {
                          CPU_SET(cpu, &one);
                          break;
                      }
                  if (::sched_setaffinity(0, sizeof one, &one) != 0)
                      return std::string("cannot set the affinity");
                  return UsableCpus() == 1 ? std::string() : "UsableCpus() is " + std::to_string(UsableCpus());
              }),
              "");
}

} // namespace
