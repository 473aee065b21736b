// SPDX-License-Identifier: MIT
// Files far larger than their kind ever holds, made sparse in the test's own folder: each command
// refuses one by its size at once, naming it, and changes nothing.
#include "plan/PlanSize.h"
#include "support/ProgramTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts files of chosen sizes in front of foliotag and checks both that it turns them away and that
// it leaves them alone. A test makes one with Sparse, takes StatOf before it runs a command, then
// gives the outcome to ExpectRefusal and the earlier state to ExpectUnchanged. The state is
// compared through stat, because reading the contents back would mean going through up to
// gigabytes of zeros.
class OversizedFiles : public ProgramTest {
protected:
    // A file of size bytes that takes no room on disk.
    std::string Sparse(const std::string& name, std::uint64_t size) const
    {
        const std::string path = dir.File(name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << path;
        // Extending an empty file this way leaves a hole that reads as zeros, with no data
        // written. The checks are EXPECT because a fatal ASSERT returns without a value, which
        // does not compile in a function that returns a string.
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
        ::close(fd);
        return path;
    }

    static struct stat StatOf(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st;
    }

    // The file is as it was: its size, its blocks and its time of change.
    static void ExpectUnchanged(const std::string& path, const struct stat& before)
    {
        const struct stat now = StatOf(path);
        EXPECT_EQ(now.st_size, before.st_size) << path;
        // Zeros written into the hole would keep the size but could take up blocks. The
        // nanoseconds below tell apart a rewrite within the same second.
        EXPECT_EQ(now.st_blocks, before.st_blocks) << path;
        EXPECT_EQ(now.st_mtim.tv_sec, before.st_mtim.tv_sec) << path;
        EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << path;
    }

    static void ExpectRefusal(const ProgramOutcome& outcome, const std::string& file, const std::string& kind)
    {
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find(file + ": "), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("is more than " + kind + " holds"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
};

TEST_F(OversizedFiles, APlanLargerThanTheLargestPlanIsRefusedUnread)
{
    // One byte over the limit here and exactly the limit further down show that the largest size
    // itself is allowed.
    const std::string big = Sparse("big.dai", kLargestPlanBytes + 1);
    const struct stat before = StatOf(big);
    // The first list is spelled out as a vector so that the element type can be deduced for the
    // others.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show", big},
                                                 {"comment", big, "--page", "1", "x"},
                                                 {"settings", "export", big, dir.File("s.non")}}) {
        SCOPED_TRACE(args.front());
        ExpectRefusal(Foliotag(args), big, "a plan file");
        ExpectUnchanged(big, before);
    }
    // The refused export must not have created its target either.
    EXPECT_FALSE(std::filesystem::exists(dir.File("s.non")));

    // The largest size itself is read: zeros are a plan of no pages.
    const std::string largest = Sparse("largest.dai", kLargestPlanBytes);
    EXPECT_EQ(Foliotag({"show", largest}).status, 0);
}

TEST_F(OversizedFiles, ASettingsFileOfMoreThanAFewMebibytesIsRefusedUnread)
{
    const std::string plan = dir.File("plan.dai");
    Ok({"new", plan, "--pages", "4"});
    const std::string planBytes = ReadFile(plan);
    // The sizes are one byte over 4 MiB, 4194305, and 3 GiB, 3221225472, which does not fit a
    // signed 32-bit integer; the shifts are therefore done in 64 bits.
    for (const std::uint64_t size : {(std::uint64_t{4} << 20) + 1, std::uint64_t{3} << 30}) {
        SCOPED_TRACE(size);
        const std::string big = Sparse("big.non", size);
        const struct stat before = StatOf(big);
        ExpectRefusal(Foliotag({"settings", "load", plan, big}), big, "a settings file");
        // Here the big file is the target and not the source, and --force does not lift the size
        // check.
        ExpectRefusal(Foliotag({"settings", "export", plan, big, "--force"}), big, "a settings file");
        ExpectUnchanged(big, before);
        EXPECT_EQ(ReadFile(plan), planBytes);
    }
}

TEST_F(OversizedFiles, AMappingFileOfAGibibyteIsRefusedUnreadByEveryCommand)
{
    const std::string plan = dir.File("plan.dai");
    Ok({"new", plan, "--pages", "4"});
    // Both variables point into the test's own folder, so the mapping file of whoever runs the
    // test is neither read nor changed.
    const std::vector<std::string> environment{"XDG_CONFIG_HOME=" + dir.File("config"),
                                               "XDG_CONFIG_DIRS=" + dir.File("xdg")};
    // The open in Sparse creates a file but not its parent folders.
    std::filesystem::create_directories(dir.File("config/foliotag"));
    const std::string big = Sparse("config/foliotag/paths.conf", std::uint64_t{1} << 30);
    const struct stat before = StatOf(big);
    // The last command does not mention mappings at all, yet it must be refused like the paths
    // commands.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"paths", "list"},
                                                 {"paths", "add", "C:\\jobs=/srv/jobs"},
                                                 {"paths", "remove", "C:\\jobs"},
                                                 {"show", plan}}) {
        SCOPED_TRACE(args.front() + " " + args[1]);
        ExpectRefusal(Foliotag(args, {}, environment), big, "a path-mapping file");
        ExpectUnchanged(big, before);
    }
}

} // namespace
