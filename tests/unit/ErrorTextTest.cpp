// SPDX-License-Identifier: MIT
#include "framework/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

// Compares ErrorText with the expected system messages, first on four threads at once and then on
// the test's own thread.
TEST(ErrorText, EachCodeGetsTheSystemsTextOnEveryThread)
{
    struct Case {
        int code;
        std::string text;
    };
    const std::vector<Case> cases{
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {ENOSPC, "No space left on device"},
        {98765, "Unknown error 98765"},
    };
    std::vector<int> wrong(4);
    {
        // The jthreads join when this scope ends, so the counts are final before they are checked.
        // Each thread adds only to its own element, so no lock is needed.
        std::vector<std::jthread> threads;
        for (int& count : wrong)
            threads.emplace_back([&] {
                for (int round = 0; round < 200; ++round)
                    for (const Case& c : cases)
                        count += ErrorText(c.code) == c.text ? 0 : 1;
            });
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    for (const Case& c : cases)
        EXPECT_EQ(ErrorText(c.code), c.text);
}

} // namespace
