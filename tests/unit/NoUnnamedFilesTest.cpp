// SPDX-License-Identifier: MIT
// A run into a folder whose file system has no unnamed files (FAT, as many NAS shares and USB
// sticks): each page's private copy has a hidden name from the start, so a killed run leaves one
// behind, which the next run removes; one that another run still holds stays.
#include "framework/PrivateFile.h"
#include "numbering/PageCopy.h"
#include "numbering/Run.h"
#include "support/LoopMount.h"
#include "support/RunPlanTest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class NoUnnamedFiles : public RunPlanTest {};

TEST_F(NoUnnamedFiles, ARunRemovesTheCopiesAKilledRunLeftAndKeepsTheOnesInUse)
{
    LoopMount disk(dir.File(""), 64ll << 20, LoopFileSystem::Vfat);
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    out = disk.Path() + "/out";
    SetUpPlan(3);
    {
        const int unnamed = ::open(out.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        EXPECT_EQ(unnamed, -1) << "this file system has unnamed files";
        EXPECT_EQ(errno, EOPNOTSUPP);
        if (unnamed >= 0)
            ::close(unnamed);
    }
    // A run killed while it wrote a page: its copy keeps its hidden name, and no process holds it.
    const pid_t killed = ::fork();
    if (killed == 0) {
        auto* left = new PrivateFile; // never destroyed: the process ends as a kill would end it
        int error = 0;
        ::_exit(left->Create(out, kRunTemporaryStem, 0600, error) && ::write(left->Fd(), "half a page", 11) == 11 ? 0
                                                                                                                  : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> stale = OutputNames();
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_TRUE(stale[0].starts_with(kRunTemporaryStem)) << stale[0];

    // Another run's copy, still at work.
    PrivateFile held;
    int error = 0;
    ASSERT_TRUE(held.Create(out, kRunTemporaryStem, 0600, error)) << error;
    std::vector<std::string> before = OutputNames();
    ASSERT_EQ(before.size(), 2u);
    const std::string heldName = before[0] == stale[0] ? before[1] : before[0];

    EpsRecipe recipe;
    std::vector<std::string> sources;
    for (int row = 0; row < 3; ++row) {
        recipe.pixel = [row](int x, int y) { return static_cast<std::uint8_t>(50 + (x + y + 9 * row) % 140); };
        sources.push_back(Source(row, recipe));
    }
    for (unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        RunControl control;
        control.progress = [](const RunProgress& step) {
            EXPECT_EQ(step.page.result, PageResult::Numbered) << step.page.row;
            for (const std::string& message : step.page.messages)
                ADD_FAILURE() << message;
        };
        const RunSummary summary = NumberPages(doc, jobs, control);
        EXPECT_EQ(summary.numbered, 3u);
        EXPECT_EQ(OutputNames(), (std::vector<std::string>{heldName, "P001.eps", "P002.eps", "P003.eps"}));
        for (int row = 0; row < 3; ++row)
            EXPECT_TRUE(ReadFile(Output(row + 1)) == Stamped(row, sources[static_cast<std::size_t>(row)])) << row;
    }
}

} // namespace
