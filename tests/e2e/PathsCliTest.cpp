// SPDX-License-Identifier: MIT
// foliotag paths (the mappings of the configuration files, listed, added and removed) and
// foliotag relink (moved source files found again by name), run as the program on private
// configuration folders.
#include "framework/Cp932.h"
#include "support/EpsBuilder.h"
#include "support/PlanBuilder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test runs foliotag as a separate process and judges it by exit status, the exact text on
// its two streams and the bytes left in the files. The fixture points the XDG configuration
// variables into the test's own folder, so Run reads and writes the mappings there. State passes
// between runs only through those files, so the runs inside a test depend on their order. Relink
// builds on the same fixture, adding a plan and a small archive tree, and checks how the plan's
// stored paths are rewritten with and without a drive mapping.
class PathsCli : public ProgramTest {
protected:
    // The program with the test's own configuration folders.
    ProgramOutcome Run(const std::vector<std::string>& args, const std::string& workingDir = {}) const
    {
        return Foliotag(args, workingDir, environment);
    }

    // These are only names: no file exists until a test writes it or `paths add` does. The members
    // below read dir, which the base class has already built by then.
    std::string userFile = dir.File("config/foliotag/paths.conf");
    std::string systemFile = dir.File("xdg/foliotag/paths.conf");
    // XDG_CONFIG_DIRS is a colon-separated list in order of preference. With two entries, an add
    // with --system shows which one is written: the first, where systemFile lies.
    std::vector<std::string> environment{"XDG_CONFIG_HOME=" + dir.File("config"),
                                         "XDG_CONFIG_DIRS=" + dir.File("xdg") + ":" + dir.File("xdg2")};
};

TEST_F(PathsCli, MappingsAreAddedReplacedListedAndRemovedInTheUsersFile)
{
    // Neither configuration file exists yet; that counts as no mappings.
    EXPECT_EQ(Run({"paths", "list"}).out, "");
    fs::create_directories(dir.File("work/jobs"));
    // The folder is given relative to the working directory and stored absolute, since later runs
    // start elsewhere.
    const ProgramOutcome added = Run({"paths", "add", "C:\\jobs", "jobs"}, dir.File("work"));
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, userFile + ": C:\\jobs=" + dir.File("work/jobs") + "\n");
    EXPECT_EQ(added.err, "");
    EXPECT_EQ(ReadFile(userFile), "C:\\jobs=" + dir.File("work/jobs") + "\n");
    // The test made only work/jobs, so the program created this folder, open to its owner alone.
    // The mask drops bits outside rwx, such as setgid.
    EXPECT_EQ(fs::status(dir.File("config/foliotag")).permissions() & fs::perms::all, fs::perms::owner_all);

    // A comment of the user's stays where it is; the same prefix, written otherwise, replaces its line.
    WriteFile(userFile, "# ours\r\n" + ReadFile(userFile) + "\n");
    // The trailing slash of the folder is dropped on writing. --quiet silences the confirmation on
    // stdout but not the note on stderr, and a folder that is absent is no failure.
    const ProgramOutcome share = Run({"paths", "add", "\\\\nas\\prepress=/mnt/prepress/", "--quiet"});
    EXPECT_EQ(share.status, 0);
    EXPECT_EQ(share.out, "");
    EXPECT_EQ(share.err, "foliotag: /mnt/prepress is no folder now; the mapping is kept for when it is there\n");
    // Prefixes compare without regard to case, slash direction or a trailing separator, so
    // c:/JOBS/ replaces C:\jobs; the line is stored in the new spelling.
    ASSERT_EQ(Run({"paths", "add", "c:/JOBS/=/srv/jobs", "-q"}).status, 0);
    EXPECT_EQ(ReadFile(userFile), "# ours\r\nc:/JOBS/=/srv/jobs\n\n\\\\nas\\prepress=/mnt/prepress\n");

    ASSERT_EQ(Run({"paths", "add", "--system", "D:\\=/mnt/d", "-q"}).status, 0);
    EXPECT_EQ(ReadFile(systemFile), "D:\\=/mnt/d\n");
    // The order is --map first, then the user's file, then the system's, each mapping with its
    // origin.
    EXPECT_EQ(Run({"paths", "list", "--map", "E:\\=/mnt/e"}).out,
              "E:\\=/mnt/e  (--map)\n"
              "c:/JOBS/=/srv/jobs  (" +
                  userFile + ":2)\n\\\\nas\\prepress=/mnt/prepress  (" + userFile + ":4)\nD:\\=/mnt/d  (" + systemFile +
                  ":1)\n");

    // Found although the file spells it c:/JOBS/; the message repeats the spelling of the
    // argument.
    const ProgramOutcome removed = Run({"paths", "remove", "C:\\jobs"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, userFile + ": the mapping of C:\\jobs removed\n");
    EXPECT_EQ(ReadFile(userFile), "# ours\r\n\n\\\\nas\\prepress=/mnt/prepress\n");
    const ProgramOutcome again = Run({"paths", "remove", "C:\\jobs"});
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.err,
              "foliotag: " + userFile +
                  ": holds no mapping of C:\\jobs; foliotag paths list shows the mappings and their files\n");
    // A drive without its backslash, in the other case, still matches D:\.
    EXPECT_EQ(Run({"paths", "remove", "--system", "d:", "-q"}).status, 0);
    EXPECT_EQ(ReadFile(systemFile), "");
}

TEST_F(PathsCli, WhatCannotBeReadIsNamedAndNothingChanges)
{
    // A mapping split around its equals sign makes three operands, where add takes PREFIX=FOLDER
    // or a prefix and a folder.
    const ProgramOutcome bad = Run({"paths", "add", "C:\\jobs", "=", "x"});
    EXPECT_EQ(bad.status, 2);
    const ProgramOutcome notWindows = Run({"paths", "add", "/srv/a=/srv/b"});
    EXPECT_EQ(notWindows.status, 2);
    EXPECT_EQ(notWindows.err, "foliotag: \"/srv/a\" is not a Windows drive, folder or share (C:\\, C:\\jobs, "
                              "\\\\server\\share); nothing was changed\n");
    EXPECT_FALSE(fs::exists(userFile));

    fs::create_directories(dir.File("config/foliotag"));
    // One good line, one without an equals sign and one with 0xFF, a byte that never occurs in
    // UTF-8.
    WriteFile(userFile, "C:\\=/mnt/c\nnot a mapping\n\xFF=/x\n");
    const ProgramOutcome listed = Run({"paths", "list"});
    // Bad lines do not hide the good ones: the mapping still goes to stdout, each bad line is
    // named on stderr, and the status is 2.
    EXPECT_EQ(listed.status, 2);
    EXPECT_EQ(listed.out, "C:\\=/mnt/c  (" + userFile + ":1)\n");
    EXPECT_EQ(listed.err, "foliotag: " + userFile + ":2: \"not a mapping\" is not WINDOWS-PREFIX=LINUX-FOLDER\n" +
                              "foliotag: " + userFile + ":3: the line is not UTF-8 text; write it again in UTF-8\n");
}

// Whatever `paths add` writes, `paths list` reads back as it said; what it cannot write so is
// refused, naming what is wrong, and neither file changes.
TEST_F(PathsCli, WhatIsAddedIsListedAsItWasAddedOrRefused)
{
    // Each row fills either listed or problem; an empty listed selects the refusal checks in the
    // loop.
    struct Case {
        std::vector<std::string> args;
        std::string listed;  // the mapping listed afterwards; empty when refused
        std::string problem; // what the refusal names
    };
    for (const Case& c : {
             // A line feed let through would make D:\=/etc a second mapping. Byte offsets count
             // from 0 over the whole argument: in C:\a=/srv/ the prefix and equals sign take 0 to
             // 4 and the folder's text 5 to 9, so the bad byte is at 10. In the accepted rows
             // trailing blanks and slashes are stripped together until none is left: "/srv/a/ /"
             // becomes /srv/a.
             Case{{"C:\\jobs=/srv/jobs\nD:\\=/etc", "--system"}, "", "the Linux folder holds a line feed"},
             Case{{"C:\\jobs=/srv/jobs\nD:\\=/etc"}, "", "the Linux folder holds a line feed"},
             Case{{"C:\\jobs", "/srv/jobs\nD:\\=/etc"}, "", "the Linux folder holds a line feed"},
             Case{{"C:\\jobs=/srv/jobs\r"}, "", "holds a carriage return"},
             Case{{"C:\\\x83\\=/b"}, "", "is not UTF-8 text (the byte 0x83 at offset 3)"},
             Case{{"C:\\\x83\\", "/b"}, "", "is not UTF-8 text (the byte 0x83 at offset 3)"},
             Case{{"C:\\a=/srv/\xC1\x81"}, "", "is not UTF-8 text (the byte 0xC1 at offset 10)"},
             Case{{"C:\\a=/srv/a\tb"}, "", "holds a tab"},
             Case{{"C:\\a=/srv/a /"}, "C:\\a=/srv/a", ""},
             Case{{"C:\\a", "/srv/a / "}, "C:\\a=/srv/a", ""},
             Case{{"C:\\a=/srv/a/ /", "--system"}, "C:\\a=/srv/a", ""},
             Case{{"C:\\本文 = /srv/本文 "}, "C:\\本文=/srv/本文", ""},
         }) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        fs::remove_all(dir.File("config"));
        fs::remove_all(dir.File("xdg"));
        fs::create_directories(dir.File("config/foliotag"));
        fs::create_directories(dir.File("xdg/foliotag"));
        WriteFile(userFile, "# ours\n");
        WriteFile(systemFile, "E:\\=/mnt/e\n");
        std::vector<std::string> args{"paths", "add", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramOutcome added = Run(args);
        const bool system = std::find(c.args.begin(), c.args.end(), "--system") != c.args.end();
        const std::string file = system ? systemFile : userFile;
        // Listed after refusals too: a half-written line would show here as status 2 or a message.
        const ProgramOutcome listed = Run({"paths", "list"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.err, "");
        if (c.listed.empty()) {
            EXPECT_EQ(added.status, 2);
            EXPECT_NE(added.err.find(c.problem), std::string::npos) << added.err;
            EXPECT_NE(added.err.find("nothing was changed"), std::string::npos) << added.err;
            // The refusal stays on one line even when the argument itself holds a line feed.
            EXPECT_EQ(std::count(added.err.begin(), added.err.end(), '\n'), 1) << added.err;
            EXPECT_EQ(ReadFile(userFile), "# ours\n");
            EXPECT_EQ(ReadFile(systemFile), "E:\\=/mnt/e\n");
            EXPECT_EQ(listed.out, "E:\\=/mnt/e  (" + systemFile + ":1)\n");
            continue;
        }
        EXPECT_EQ(added.status, 0) << added.err;
        const std::string line = c.listed + "  (" + file + ":2)\n"; // after the comment or the other mapping
        // The user's mappings precede the system's, so the new line comes first unless it went to
        // the system file, where it follows E:\.
        EXPECT_EQ(listed.out, system ? "E:\\=/mnt/e  (" + systemFile + ":1)\n" + line
                                     : line + "E:\\=/mnt/e  (" + systemFile + ":1)\n");
    }
}

// A plan made on Windows whose magazine folder moved on the share, and a page of another folder.
class Relink : public PathsCli {
protected:
    // The tree gives each name its own outcome: p001.eps has one match, differing in case;
    // twice.eps has two, in a and b; gone.eps has none. Recipe pages count from 0, so pages[1] is
    // page 2 in the messages.
    void SetUp() override
    {
        for (const char* folder : {"srv/archive/2023/Mag", "srv/archive/a", "srv/archive/b"})
            fs::create_directories(dir.File(folder));
        WriteFile(dir.File("srv/archive/2023/Mag/P001.EPS"), BuildEps({}).bytes);
        WriteFile(dir.File("srv/archive/a/twice.eps"), BuildEps({}).bytes);
        WriteFile(dir.File("srv/archive/b/TWICE.eps"), BuildEps({}).bytes);
        PlanRecipe recipe = NewPlanRecipe(5);
        recipe.pages[1].first = "C:\\jobs\\mag\\p001.eps";
        recipe.pages[2].first = "C:\\jobs\\mag\\twice.eps";
        recipe.pages[3].first = "C:\\jobs\\mag\\gone.eps";
        stored = BuildPlan(recipe);
        WriteFile(plan, stored);
    }

    std::string plan = dir.File("plan.dai");
    std::string stored;
};

TEST_F(Relink, AMovedFolderIsFoundByNameAndStoredThePlansWay)
{
    const std::string archive = dir.File("srv/archive");
    const std::string drive = "C:\\=" + dir.File("srv");
    const ProgramOutcome dry = Run({"relink", plan, "--search", archive, "--dry-run", "--map", drive});
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(ReadFile(plan), stored);

    const ProgramOutcome relinked = Run({"relink", plan, "--search", archive, "--map", drive});
    EXPECT_EQ(relinked.status, 1);
    // The dry run must announce exactly what the real run then does.
    EXPECT_EQ(relinked.out, dry.out);
    EXPECT_EQ(relinked.out, "page 2: " + dir.File("srv/jobs/mag/p001.eps") + " -> " +
                                dir.File("srv/archive/2023/Mag/P001.EPS") + "\n");
    EXPECT_EQ(relinked.err, "foliotag: page 3: twice.eps: 2 files of that name under " + archive + " (" +
                                dir.File("srv/archive/a/twice.eps") + ", " + dir.File("srv/archive/b/TWICE.eps") +
                                "); not changed\nfoliotag: page 4: gone.eps: no file of that name under " + archive +
                                "; not changed\n");
    // The plan's paths are Windows paths and the drive is mapped: the new one is written the same way.
    const OriginalPlan saved = ReadOriginalPlan(ReadFile(plan));
    EXPECT_EQ(saved.pages[1].first, "C:\\archive\\2023\\Mag\\P001.EPS");
    EXPECT_EQ(saved.pages[2].first, "C:\\jobs\\mag\\twice.eps");
    EXPECT_EQ(saved.pages[3].first, "C:\\jobs\\mag\\gone.eps");

    const ProgramOutcome shown = Run({"show", plan, "--json", "--map", drive});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The rewritten path, mapped back through the same drive, leads to a usable file.
    EXPECT_EQ(json::parse(shown.out).at("pages")[1].at("icon"), "ready");
}

TEST_F(Relink, AnUnmappedPageIsFoundTooAndKeepsALinuxPath)
{
    // Without --map nothing turns the found path into a Windows one, so it is stored as a Linux
    // path. Status 1 remains because pages 3 and 4 have no match under 2023.
    const ProgramOutcome relinked = Run({"relink", plan, "--search", dir.File("srv/archive/2023"), "-q"});
    EXPECT_EQ(relinked.status, 1);
    EXPECT_EQ(relinked.out, "");
    EXPECT_EQ(ReadOriginalPlan(ReadFile(plan)).pages[1].first, dir.File("srv/archive/2023/Mag/P001.EPS"));
    const ProgramOutcome nowhere = Run({"relink", plan, "--search", dir.File("nowhere")});
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_EQ(nowhere.err,
              "foliotag: " + dir.File("nowhere") + ": is no folder; name the folder to search with --search\n");
}

} // namespace
