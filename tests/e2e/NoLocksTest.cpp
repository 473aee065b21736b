// SPDX-License-Identifier: MIT
// A file system that gives no locks (flock fails as on an NFS mount whose lock manager is not
// running, or on one that has none): every command goes on without them and says so once.
#include "support/FailingSystemCall.h"
#include "support/InChild.h"
#include "support/ProgramTest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <vector>

namespace {

constexpr const char* kNote = "foliotag: note: this file system gives no file locks";

class NoLocks : public ProgramTest {
protected:
    std::string plan = dir.File("plan.dai");

    // foliotag with args in a child whose every flock fails with error.
    ProgramOutcome WithoutLocks(int error, const std::vector<std::string>& args) const
    {
        const std::string report = InChild([&]() -> std::string {
            if (std::string failed = FailSystemCall(SYS_flock, error); !failed.empty())
                return failed;
            const ProgramOutcome outcome = Foliotag(args);
            return std::to_string(outcome.status) + '\x1f' + outcome.out + '\x1f' + outcome.err;
        });
        const auto first = report.find('\x1f');
        const auto second = report.find('\x1f', first + 1);
        if (second == std::string::npos) {
            ADD_FAILURE() << report;
            return {};
        }
        return {std::stoi(report.substr(0, first)), report.substr(first + 1, second - first - 1),
                report.substr(second + 1)};
    }
};

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(NoLocks, ShowRunSaveAndExportWorkWithOneNoteEach)
{
    for (int error : {ENOLCK, EOPNOTSUPP, ENOSYS}) {
        SCOPED_TRACE(error);
        Ok({"new", plan, "--pages", "4", "--force"});
        Ok({"assign", plan, "--page", "1", Eps("a.eps"), Eps("b.eps")});
        const std::string out = dir.File("out" + std::to_string(error));
        const std::string locked = dir.File("locked" + std::to_string(error));
        std::filesystem::create_directory(out);
        std::filesystem::create_directory(locked);

        const ProgramOutcome shown = WithoutLocks(error, {"show", plan});
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(Count(shown.err, kNote), 1u) << shown.err;
        EXPECT_EQ(shown.out, Ok({"show", plan}));
        EXPECT_EQ(Count(shown.out, "ready "), 2u) << shown.out;

        const ProgramOutcome run = WithoutLocks(error, {"run", plan, "--folder", out});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Count(run.err, kNote), 1u) << run.err;
        EXPECT_NE(run.err.find("2 pages numbered, 0 copied unchanged, 0 failed"), std::string::npos) << run.err;
        // What a run with locks writes, byte for byte.
        Foliotag({"run", plan, "--folder", locked, "--quiet"});
        for (const char* name : {"/P001.eps", "/P002.eps"}) {
            ASSERT_TRUE(std::filesystem::exists(locked + name));
            EXPECT_TRUE(ReadFile(out + name) == ReadFile(locked + name)) << name;
        }

        const ProgramOutcome comment = WithoutLocks(error, {"comment", plan, "--page", "2", "裏表紙"});
        EXPECT_EQ(comment.status, 0) << comment.err;
        EXPECT_EQ(Count(comment.err, kNote), 1u) << comment.err;
        EXPECT_NE(Ok({"show", plan}).find("裏表紙"), std::string::npos);

        const std::string settings = dir.File("exported" + std::to_string(error) + ".non");
        const ProgramOutcome exported = WithoutLocks(error, {"settings", "export", plan, settings});
        EXPECT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(Count(exported.err, kNote), 1u) << exported.err;
        const ProgramOutcome loaded = Foliotag({"settings", "load", plan, settings});
        EXPECT_EQ(loaded.status, 0) << loaded.err;
        // No private file is left in any folder written.
        for (const std::string& folder : {dir.Path(), out})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".foliotag-")) << entry.path();
    }
}

// A command that meets no lock at all says nothing of them.
TEST_F(NoLocks, ACommandWithLocksSaysNothingOfThem)
{
    Ok({"new", plan, "--pages", "4"});
    Ok({"assign", plan, "--page", "1", Eps("a.eps")});
    Ok({"show", plan});
    Ok({"comment", plan, "--page", "1", "表紙"});
}

} // namespace
