// SPDX-License-Identifier: MIT
// Sources another program holds, from the command line: readers never wait for each other, and
// --lock-wait ends a run's waits for a writer.
#include "support/OtherProcessHolder.h"
#include "support/ProgramTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class HeldSources : public ProgramTest {
protected:
    std::string plan = dir.File("plan.dai");
    std::string out = dir.File("out");
    std::vector<std::string> sources;

    void SetUp() override
    {
        std::filesystem::create_directory(out);
        Ok({"new", plan, "--pages", "4"});
        for (const char* name : {"a.eps", "b.eps", "c.eps"})
            sources.push_back(Eps(name));
        Ok({"assign", plan, "--page", "1", sources[0], sources[1], sources[2]});
    }
};

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(HeldSources, AShowBesideAnotherReaderReadsEveryPage)
{
    std::vector<std::unique_ptr<OtherProcessHolder>> readers;
    for (const std::string& source : sources) {
        readers.push_back(std::make_unique<OtherProcessHolder>(source, false, Sharing::Readers));
        ASSERT_TRUE(readers.back()->Held());
    }
    EXPECT_EQ(Count(Ok({"show", plan}), "ready "), 3u);
}

// The first page's source is held until the pages after it are written: with --lock-wait 0 it
// fails at once with the reason, though it is let go soon after, and its output stays as it was;
// the other pages are numbered.
TEST_F(HeldSources, ASpentLockWaitFailsTheHeldPageWithItsReason)
{
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        for (const char* name : {"/P001.eps", "/P002.eps", "/P003.eps"})
            WriteFile(out + name, "an earlier output");
        OtherProcessHolder other(sources[0], false);
        ASSERT_TRUE(other.Held());
        const std::jthread release([&](std::stop_token stop) {
            for (int i = 0; i < 6000 && !stop.stop_requested() && ReadFile(out + "/P003.eps") == "an earlier output";
                 ++i)
                std::this_thread::sleep_for(10ms);
            other.Release();
        });
        const ProgramOutcome outcome = Foliotag({"run", plan, "--folder", out, "--jobs", jobs, "--lock-wait", "0"});
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(Count(outcome.err, "ほかのプログラムがこのファイルを使用中です"), 1u) << outcome.err;
        EXPECT_NE(outcome.err.find(sources[0]), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("2 pages numbered, 0 copied unchanged, 1 failed"), std::string::npos) << outcome.err;
        EXPECT_EQ(ReadFile(out + "/P001.eps"), "an earlier output");
        for (const char* name : {"/P002.eps", "/P003.eps"})
            EXPECT_NE(ReadFile(out + name), "an earlier output") << name;
    }
}

TEST_F(HeldSources, TheLockWaitIsASecondCountNoLessThanNothing)
{
    for (const char* wrong : {"-1", "soon", "1e9"}) {
        SCOPED_TRACE(wrong);
        const ProgramOutcome outcome = Foliotag({"run", plan, "--folder", out, "--lock-wait", wrong});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find("--lock-wait"), std::string::npos) << outcome.err;
    }
}

} // namespace
