// SPDX-License-Identifier: MIT
// The run's outputs are on disk when it returns, in the command line's run of the pages at
// once and in the desktop's run alike: a power cut right after leaves every output whole and
// numbered, and a copy that cannot reach the disk fails its page and leaves the output that
// was there.
#include "framework/ScriptedHost.h"
#include "numbering/DesktopRun.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/LoopMount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;
// Each page's messages, by row, for every page with a file.
using Messages = std::map<int, std::vector<std::string>>;

Files FilesIn(const std::string& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "";
    return files;
}

std::vector<std::string> Names(const Files& files)
{
    std::vector<std::string> names;
    for (const auto& entry : files)
        names.push_back(entry.first);
    return names;
}

// Everything written so far on the file system that holds folder goes to its device.
void SyncAll(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << folder;
    EXPECT_EQ(::syncfs(fd), 0) << folder;
    ::close(fd);
}

Messages CommandLineRun(CFoliotagDoc& doc, ScriptedHost&)
{
    Messages messages;
    NumberPages(doc, 4, [&](int row, const PageOutcome& outcome) { messages[row] = outcome.messages; });
    return messages;
}

Messages DesktopRun(CFoliotagDoc& doc, ScriptedHost& host)
{
    host.runMessages.clear();
    NumberAllPages(doc);
    Messages messages;
    for (int row = 0; row < static_cast<int>(doc.m_pageCount); ++row)
        if (HasSourceFile(doc, row))
            messages[row];
    for (const PageMessage& message : host.runMessages)
        messages[message.page - 1].push_back(message.text);
    return messages;
}

struct Runner {
    const char* name;
    Messages (*run)(CFoliotagDoc& doc, ScriptedHost& host);
};
const Runner kRunners[] = {{"the command line's run", CommandLineRun}, {"the desktop's run", DesktopRun}};

class DurableRun : public ::testing::TestWithParam<LoopFileSystem> {
protected:
    TempDir dir; // on the machine's own disk: the references
    ScriptedHost host;
    CFoliotagDoc doc{host};

    // Nine pages in folder: grey pages of several sizes, the largest some megabytes, and an
    // RGB page, which is copied unchanged.
    void MakePages(const std::string& folder)
    {
        fs::create_directories(folder);
        doc.SetUpPages(12);
        doc.m_filePrefix = "P";
        // The question before outputs already there are replaced has tests of its own.
        doc.m_replaceOutputsWithoutAsking = true;
        const int sizes[][2] = {{300, 220},  {1200, 900}, {640, 480},   {2480, 1754}, {0, 0},
                                {800, 1100}, {420, 300},  {1000, 1000}, {240, 180}};
        std::vector<std::string> sources;
        for (const auto& size : sizes) {
            EpsRecipe recipe;
            recipe.width = size[0] == 0 ? 300 : size[0];
            recipe.height = size[1] == 0 ? 220 : size[1];
            recipe.mode = size[0] == 0 ? 3 : 1;
            sources.push_back(folder + "/page" + std::to_string(sources.size() + 1) + ".eps");
            WriteFile(sources.back(), BuildEps(recipe).bytes);
        }
        doc.AssignPaths(0, sources);
        RefreshRows(doc);
    }

    // The run's outputs in a new folder on the machine's own disk, and its messages as they
    // name the output folder.
    std::pair<Files, Messages> Reference(const Runner& runner, const std::string& name)
    {
        const std::string out = doc.m_outputFolder;
        doc.m_outputFolder = dir.File(name);
        fs::create_directory(doc.m_outputFolder);
        Messages messages = runner.run(doc, host);
        Files files = FilesIn(doc.m_outputFolder);
        for (auto& [row, texts] : messages)
            for (std::string& text : texts)
                for (std::size_t at; (at = text.find(doc.m_outputFolder)) != std::string::npos;)
                    text.replace(at, doc.m_outputFolder.size(), out);
        doc.m_outputFolder = out;
        return {std::move(files), std::move(messages)};
    }
};

TEST_P(DurableRun, EveryOutputIsOnDiskWhenTheRunReturns)
{
    LoopMount disk(dir.Path(), 300ll << 20, GetParam());
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    int n = 0;
    for (const Runner& runner : kRunners)
        for (const bool overGoodOutputs : {false, true}) {
            SCOPED_TRACE(std::string(runner.name) + (overGoodOutputs ? ", over good outputs" : ", fresh outputs"));
            const std::string job = disk.Path() + "/job" + std::to_string(++n);
            MakePages(job);
            doc.m_outputFolder = job + "/out";
            fs::create_directory(doc.m_outputFolder);
            const auto [expected, expectedMessages] = Reference(runner, "reference" + std::to_string(n));
            ASSERT_EQ(expected.size(), 9u);
            if (overGoodOutputs) {
                runner.run(doc, host);
                ASSERT_TRUE(FilesIn(doc.m_outputFolder) == expected);
            }
            SyncAll(job);
            EXPECT_EQ(runner.run(doc, host), expectedMessages);
            ASSERT_TRUE(FilesIn(doc.m_outputFolder) == expected);
            ASSERT_EQ(disk.CutPower(), "");
            ASSERT_EQ(disk.Remount(), "");
            const Files after = FilesIn(doc.m_outputFolder);
            ASSERT_EQ(Names(after), Names(expected));
            for (const auto& [name, bytes] : expected)
                EXPECT_TRUE(after.at(name) == bytes)
                    << name << ": " << after.at(name).size() << " bytes of " << bytes.size();
        }
}

TEST_P(DurableRun, ACopyThatCannotReachTheDiskFailsItsPageAndTheOldOutputStays)
{
    // The disk's device is an image file on a file system of its own, filled up once the old
    // outputs are on it: what the disk writes to blocks it has not used before fails.
    LoopMount outer(dir.Path(), 160ll << 20, LoopFileSystem::Ext4);
    ASSERT_TRUE(outer.Mounted()) << outer.Error();
    LoopMount disk(outer.Path(), 300ll << 20, GetParam());
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    const std::string filler = outer.Path() + "/filler";
    int n = 0;
    for (const Runner& runner : kRunners) {
        SCOPED_TRACE(runner.name);
        const std::string job = disk.Path() + "/job" + std::to_string(++n);
        MakePages(job);
        doc.m_outputFolder = job + "/out";
        fs::create_directory(doc.m_outputFolder);
        const auto [expected, expectedMessages] = Reference(runner, "reference" + std::to_string(n));
        for (const auto& entry : expected)
            WriteFile(doc.m_outputFolder + "/" + entry.first, "the old " + entry.first);
        const Files old = FilesIn(doc.m_outputFolder);
        SyncAll(job);
        ASSERT_EQ(FillUp(filler), "");

        const Messages messages = runner.run(doc, host);
        ASSERT_EQ(disk.CutPower(), "");
        fs::remove(filler);
        ASSERT_EQ(disk.Remount(), "");
        const Files after = FilesIn(doc.m_outputFolder);
        ASSERT_EQ(Names(after), Names(expected));
        int failed = 0;
        for (const auto& [row, got] : messages) {
            const std::string name = fs::path(OutputPath(doc, row)).filename().string();
            SCOPED_TRACE(name);
            if (got == expectedMessages.at(row)) {
                EXPECT_TRUE(after.at(name) == expected.at(name))
                    << "reported written, but " << after.at(name).size() << " bytes of " << expected.at(name).size();
            } else {
                ++failed;
                EXPECT_EQ(after.at(name), old.at(name)) << testing::PrintToString(got);
            }
        }
        // Every numbered page writes blocks of its own, on either file system.
        EXPECT_GE(failed, 8);
    }
}

INSTANTIATE_TEST_SUITE_P(LoopMounted, DurableRun, ::testing::Values(LoopFileSystem::Xfs, LoopFileSystem::Ext4),
                         [](const ::testing::TestParamInfo<LoopFileSystem>& kind) {
                             return kind.param == LoopFileSystem::Xfs ? "Xfs" : "Ext4";
                         });

} // namespace
