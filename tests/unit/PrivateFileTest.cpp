// SPDX-License-Identifier: MIT
// A file written under no name (or a hidden one) and given its name in one rename: the name
// holds the old file or the whole new one, a link there is replaced, and nothing is left behind.
#include "framework/PrivateFile.h"
#include "framework/FileLock.h"
#include "support/FailingSystemCall.h"
#include "support/InChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool Write(const PrivateFile& file, const std::string& bytes)
{
    return ::pwrite(file.Fd(), bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
}

TEST(PrivateFile, UnnamedOrHiddenItTakesItsNameOnlyWhenPublished)
{
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "hidden name");
        TempDir dir;
        const std::string target = dir.File("target");
        WriteFile(target, "kept");
        const std::string name = dir.File("P001.eps");
        ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
        {
            PrivateFile file;
            int error = 0;
            ASSERT_TRUE(file.Create(dir.Path(), ".stem-", 0600, error, unnamed)) << error;
            ASSERT_TRUE(Write(file, "new page"));
            // While it is written, a clean-up leaves it: its maker holds it.
            RemoveStalePrivateFiles(dir.Path(), ".stem-");
            EXPECT_EQ(Names(dir.Path()).size(), unnamed ? 2u : 3u);
            EXPECT_EQ(ReadFile(target), "kept");
            ASSERT_TRUE(file.Publish(name, error)) << error;
            EXPECT_TRUE(file.Close(error));
        }
        struct stat st {};
        ASSERT_EQ(::lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadFile(name), "new page");
        EXPECT_EQ(ReadFile(target), "kept");
        EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"P001.eps", "target"}));

        // One that is never published goes with its object.
        {
            PrivateFile file;
            int error = 0;
            ASSERT_TRUE(file.Create(dir.Path(), ".stem-", 0600, error, unnamed)) << error;
            ASSERT_TRUE(Write(file, "abandoned"));
        }
        EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"P001.eps", "target"}));
        EXPECT_EQ(ReadFile(name), "new page");
    }
}

// Where the file system gives no locks (no lock manager on a network mount, ENOLCK; none at
// all), the file is made and published without one; any other failure of its lock is reported
// and leaves no file behind.
TEST(PrivateFile, WithoutLocksItGoesOnAndAFailedLockIsReported)
{
    struct Case {
        int error;
        bool made;
    };
    for (const Case& c : {Case{ENOLCK, true}, Case{EOPNOTSUPP, true}, Case{ENOSYS, true}, Case{EINVAL, false}}) {
        for (bool unnamed : {true, false}) {
            SCOPED_TRACE(std::to_string(c.error) + (unnamed ? " unnamed" : " hidden name"));
            TempDir dir;
            const std::string report = InChild([&]() -> std::string {
                if (std::string failed = FailSystemCall(SYS_flock, c.error); !failed.empty())
                    return failed;
                PrivateFile file;
                int error = 0;
                if (file.Create(dir.Path(), ".stem-", 0600, error, unnamed) != c.made)
                    return c.made ? "not made: error " + std::to_string(error) : "made a file it cannot lock";
                if (!c.made)
                    return error == c.error ? "" : "error " + std::to_string(error);
                if (!Write(file, "page") || !file.Publish(dir.File("P001.eps"), error))
                    return "not published: error " + std::to_string(error);
                return TakeNoLocksNote() ? "" : "no note of the missing locks";
            });
            EXPECT_EQ(report, "");
            EXPECT_EQ(Names(dir.Path()), c.made ? std::set<std::string>{"P001.eps"} : std::set<std::string>{});
        }
    }
}

// A clean-up that cannot test a private file's lock cannot tell a stale one from one in use:
// it removes none.
TEST(PrivateFile, ACleanUpWithoutLocksRemovesNothing)
{
    TempDir dir;
    const std::string left = dir.File(".stem-abcdefABCDEF");
    WriteFile(left, "left by a killed run");
    const std::string report = InChild([&]() -> std::string {
        if (std::string failed = FailSystemCall(SYS_flock, ENOLCK); !failed.empty())
            return failed;
        RemoveStalePrivateFiles(dir.Path(), ".stem-");
        return {};
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{".stem-abcdefABCDEF"});
    // With locks, the same file is found free and removed.
    RemoveStalePrivateFiles(dir.Path(), ".stem-");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{});
}

} // namespace
