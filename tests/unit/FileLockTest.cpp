// SPDX-License-Identifier: MIT
// The lock that makes read-change-save cycles on one file take turns: a second locker waits,
// gives up after its wait with a message, and ends up on the new file when the first saved by
// renaming one into place.
#include "framework/FileLock.h"
#include "framework/AtomicFile.h"
#include "framework/CException.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(FileLock, ASecondLockerWaitsForTheFirstAndFollowsTheFileItSaved)
{
    TempDir dir;
    const std::string path = dir.File("plan.dai");
    WriteFile(path, "first");
    auto first = std::make_unique<FileLock>(path);
    ASSERT_TRUE(first->Held());

    std::atomic<bool> released{false};
    std::atomic<bool> tookItEarly{false};
    std::string readUnderLock;
    std::thread second([&] {
        FileLock lock(path, 10s);
        tookItEarly = !released;
        readUnderLock = ReadFile(path);
        // Held on the file now at the path, not the one the first locker replaced.
        EXPECT_THROW(FileLock(path, 0ms), CException);
    });
    std::this_thread::sleep_for(100ms);
    WriteFileAtomically(path, "saved by the first");
    released = true;
    first.reset();
    second.join();
    EXPECT_FALSE(tookItEarly);
    EXPECT_EQ(readUnderLock, "saved by the first");
    EXPECT_TRUE(FileLock(path, 0ms).Held());
}

TEST(FileLock, AWaitThatRunsOutNamesTheFile)
{
    TempDir dir;
    const std::string path = dir.File("plan.dai");
    WriteFile(path, "x");
    FileLock held(path);
    try {
        FileLock(path, 50ms);
        FAIL() << "the lock was taken twice";
    } catch (const CException& error) {
        EXPECT_EQ(error.File(), path);
        EXPECT_TRUE(std::string(error.what()).starts_with(path + ": another program is changing this file"))
            << error.what();
    }
    held.Release();
    EXPECT_TRUE(FileLock(path, 0ms).Held());
}

TEST(FileLock, NothingToLockIsNoLockAndNoWait)
{
    TempDir dir;
    EXPECT_FALSE(FileLock(dir.File("missing.dai"), 0ms).Held());
    EXPECT_FALSE(FileLock(dir.Path(), 0ms).Held()); // a folder is not a plan anyone saves
}

} // namespace
