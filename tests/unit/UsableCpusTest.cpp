// SPDX-License-Identifier: MIT
// The default number of workers: the CPUs this process may use, not the machine's.
#include "framework/UsableCpus.h"
#include "support/InChild.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <thread>

namespace {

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

TEST(UsableCpus, TheAffinityMaskLimitsThem)
{
    EXPECT_GE(UsableCpus(), 1u);
    EXPECT_LE(UsableCpus(), std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(InChild([] {
                  cpu_set_t one;
                  CPU_ZERO(&one);
                  cpu_set_t all;
                  if (::sched_getaffinity(0, sizeof all, &all) != 0)
                      return std::string("no affinity");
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
