// SPDX-License-Identifier: MIT
// A plan made on Windows, written byte by byte in the original layout with drive and share paths:
// unmapped it says why; mapped on the command line or by the configuration files alone it shows
// and runs as the same plan with Linux paths does; edited and saved, its Windows paths stay byte
// for byte; a file assigned under a mapped folder is stored the plan's way.
#include "framework/Cp932.h"
#include "support/EpsBuilder.h"
#include "support/PlanBuilder.h"
#include "support/ProgramTest.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Text that CP932 cannot hold fails the test here, and the empty string returned in its place lets
// the test go on without reading a missing value.
std::string Cp932(const std::string& utf8)
{
    const auto bytes = Utf8ToCp932(utf8);
    EXPECT_TRUE(bytes) << utf8;
    return bytes.value_or("");
}

// Maps file names to contents, so comparing two folders checks names and bytes at once, whatever
// order the directory gives them in. It does not look into subfolders.
std::map<std::string, std::string> FilesIn(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename()] = ReadFile(entry.path());
    return files;
}

// The pages of `show --json` without the paths as the plan file stores them.
json WithoutStoredPaths(json pages)
{
    for (json& page : pages)
        page.erase("storedSourcePath");
    return pages;
}

// Two plans for the same two pages, one with Windows paths and one with Linux paths, over one set
// of files. The paths and mappings below are set when the fixture is constructed, before SetUp
// uses them. Nothing is mapped by default: a test asks for the --map options through Run, or
// passes the environment that ConfigurationFiles returns.
class WindowsPlan : public ProgramTest {
protected:
    void SetUp() override
    {
        // The shop's files as copied to Linux, in the letter case the copy gave them.
        for (const char* folder : {"srv/jobs/Mag", "mnt/prepress/本文", "mnt/d/OUT", "linux-out", "etc/xdg"})
            fs::create_directories(dir.File(folder));
        // The two pages differ in width and line ends, so their outputs cannot be mistaken for
        // each other.
        EpsRecipe first;
        first.width = 300;
        first.height = 220;
        EpsRecipe second = first;
        second.width = 280;
        second.newline = "\n";
        WriteFile(dir.File("srv/jobs/Mag/P001.EPS"), BuildEps(first).bytes);
        WriteFile(dir.File("mnt/prepress/本文/P002.eps"), BuildEps(second).bytes);

        PlanRecipe windows = NewPlanRecipe(4);
        // The case differs from the disk on purpose: D:\out is mnt/d/OUT here, and p001.eps is
        // P001.EPS in Mag. A mapping alone does not lead to the files; the names must also be
        // matched without regard to case.
        windows.folder = "D:\\out";
        // Index 1 is page 2 and index 2 is page 3; pages 1 and 4 stay empty. One path is on a
        // drive and the other on a share, to cover both forms.
        windows.pages[1].first = Cp932("C:\\jobs\\mag\\p001.eps");
        windows.pages[2].first = Cp932("\\\\nas\\prepress\\本文\\p002.eps");
        // Kept in memory as the reference for the tests that require the plan file to stay the
        // same byte for byte.
        stored = BuildPlan(windows);
        WriteFile(plan, stored);

        // Copied from the Windows plan and changed only in the folder and the two source paths, so
        // any other difference between the two in what is shown or written comes from the handling
        // of paths.
        PlanRecipe linux = windows;
        linux.folder = Cp932(dir.File("linux-out"));
        linux.pages[1].first = Cp932(dir.File("srv/jobs/Mag/P001.EPS"));
        linux.pages[2].first = Cp932(dir.File("mnt/prepress/本文/P002.eps"));
        WriteFile(linuxPlan, BuildPlan(linux));
    }

    // The mappings go after the command's own arguments. args is taken by value, so adding to it
    // does not touch the caller's list.
    ProgramOutcome Run(std::vector<std::string> args, bool mapped, const std::vector<std::string>& environment = {})
    {
        if (mapped)
            args.insert(args.end(), maps.begin(), maps.end());
        return Foliotag(args, {}, environment);
    }

    // A failed status is recorded but does not stop the test here; output that is not JSON makes
    // parse throw, which ends it.
    json ShowJson(bool mapped, const std::vector<std::string>& environment = {})
    {
        const ProgramOutcome shown = Run({"show", plan, "--json"}, mapped, environment);
        EXPECT_EQ(shown.status, 0) << shown.err;
        return json::parse(shown.out);
    }

    // The configuration folders of the user and of the system, each holding one file of mappings.
    std::vector<std::string> ConfigurationFiles()
    {
        fs::create_directories(dir.File("home/.config/foliotag"));
        fs::create_directories(dir.File("etc/xdg/foliotag"));
        // The user's file tries what an edited file may hold: a comment, CRLF line ends, a blank
        // line, spaces around the equals sign and a small drive letter. The system's file has none
        // of these. Each maps what the other does not, so both must be read for the whole plan to
        // resolve.
        WriteFile(dir.File("home/.config/foliotag/paths.conf"), "# where the Windows paths are here\r\n"
                                                                "C:\\jobs = " +
                                                                    dir.File("srv/jobs") +
                                                                    "\r\n\r\nd:\\ = " + dir.File("mnt/d") + "\r\n");
        WriteFile(dir.File("etc/xdg/foliotag/paths.conf"), "\\\\nas\\prepress=" + dir.File("mnt/prepress") + "\n");
        // The first system folder does not exist, so the search has to pass over it to reach
        // etc/xdg. Callers use the second entry by its index, so the order matters.
        return {"XDG_CONFIG_HOME=" + dir.File("home/.config"),
                "XDG_CONFIG_DIRS=" + dir.File("nowhere") + ":" + dir.File("etc/xdg")};
    }

    std::string plan = dir.File("windows.dai");
    std::string linuxPlan = dir.File("linux.dai");
    std::string stored;
    // Each option and its value are separate arguments. The drive root keeps its backslash, D:\,
    // while the folder and the share end without one.
    std::vector<std::string> maps{"--map", "C:\\jobs=" + dir.File("srv/jobs"),
                                  "--map", "\\\\nas\\prepress=" + dir.File("mnt/prepress"),
                                  "--map", "D:\\=" + dir.File("mnt/d")};
};

TEST_F(WindowsPlan, WithoutAMappingEachWindowsPathSaysWhy)
{
    // Show still succeeds: a path that cannot be resolved is a reason in the output, not an error
    // of the command.
    const json shown = ShowJson(false);
    EXPECT_EQ(shown.at("outputFolder"), "D:\\out");
    EXPECT_EQ(shown.at("outputFolderReason"),
              "出力先フォルダ「D:\\out」は Windows のパスです：D:\\ に対応するフォルダーを設定してください");
    const json& pages = shown.at("pages");
    EXPECT_EQ(pages[1].at("icon"), "rejected");
    EXPECT_EQ(pages[1].at("sourcePath"), "C:\\jobs\\mag\\p001.eps");
    EXPECT_EQ(pages[1].at("reason"), "元ファイル名: Windows のパスです：C:\\ に対応するフォルダーを設定してください");
    // For a share the message asks for server and share together, \\nas\prepress, where for a
    // drive it asks for the root, C:\.
    EXPECT_EQ(pages[2].at("reason"),
              "元ファイル名: Windows のパスです：\\\\nas\\prepress に対応するフォルダーを設定してください");
    // Page 1 has no source, so there is nothing to explain.
    EXPECT_EQ(pages[0].at("reason"), "");

    // The table form gives the reasons on the error stream, with pages counted from 1: index 1 in
    // the JSON is page 2 here.
    const ProgramOutcome table = Run({"show", plan}, false);
    EXPECT_EQ(table.status, 0);
    EXPECT_NE(table.err.find("foliotag: page 2: C:\\jobs\\mag\\p001.eps: Windows のパスです：C:\\ に対応する"),
              std::string::npos)
        << table.err;
    EXPECT_NE(table.err.find("foliotag: page 3: \\\\nas\\prepress\\本文\\p002.eps: Windows のパスです"),
              std::string::npos);
    EXPECT_NE(table.err.find("出力先フォルダ「D:\\out」は Windows のパスです"), std::string::npos);

    // Run stops on the folder before anything is written, and says what to do.
    const ProgramOutcome refused = Run({"run", plan}, false);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the plan's output folder \"D:\\out\" is a Windows path that no path mapping covers: "
                               "map D:\\ to a folder here"),
              std::string::npos)
        << refused.err;
    // Given a folder, each page with a Windows path gets its reason and nothing is copied for it.
    const ProgramOutcome run = Run({"run", plan, "--folder", dir.File("linux-out")}, false);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("元ファイル＝C:\\jobs\\mag\\p001.eps"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Windows のパスです：C:\\ に対応するフォルダーを設定してください"), std::string::npos);
    EXPECT_NE(run.err.find("Windows のパスです：\\\\nas\\prepress に対応する"), std::string::npos);
    EXPECT_NE(run.err.find("0 pages numbered, 0 copied unchanged, 2 failed"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(dir.File("linux-out")));
    EXPECT_EQ(ReadFile(plan), stored);
}

TEST_F(WindowsPlan, MappedItShowsAndRunsAsThePlanWithLinuxPaths)
{
    const ProgramOutcome linuxShown = Run({"show", linuxPlan, "--json"}, false);
    ASSERT_EQ(linuxShown.status, 0) << linuxShown.err;
    const json expected = json::parse(linuxShown.out);
    const json shown = ShowJson(true);
    EXPECT_EQ(shown.at("outputFolder"), dir.File("mnt/d/OUT"));
    EXPECT_EQ(shown.at("outputFolderReason"), "");
    // The same but for what each plan stores.
    EXPECT_EQ(WithoutStoredPaths(shown.at("pages")), WithoutStoredPaths(expected.at("pages")));
    EXPECT_EQ(shown.at("pages")[1].at("icon"), "ready");
    EXPECT_EQ(shown.at("pages")[1].at("sourcePath"), dir.File("srv/jobs/Mag/P001.EPS"));
    EXPECT_EQ(Run({"show", plan}, true).err, "");

    const ProgramOutcome run = Run({"run", plan, "--save"}, true);
    EXPECT_EQ(run.status, 0) << run.err;
    const ProgramOutcome linuxRun = Run({"run", linuxPlan}, false);
    EXPECT_EQ(linuxRun.status, 0) << linuxRun.err;
    const auto written = FilesIn(dir.File("mnt/d/OUT"));
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(written, FilesIn(dir.File("linux-out")));
    // Nothing was edited: the plan saved after the run is the file it was.
    EXPECT_EQ(ReadFile(plan), stored);
    // The mapped outputs are what a run writes, found through the same mappings.
    const ProgramOutcome verified = Run({"verify", plan}, true);
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.err.find("2 ok"), std::string::npos) << verified.err;
}

TEST_F(WindowsPlan, ShowJsonGivesThePathsAsStoredBesideThePathsHere)
{
    const ProgramOutcome mapped = Run({"show", plan, "--json"}, true);
    ASSERT_EQ(mapped.status, 0) << mapped.err;
    EXPECT_EQ(mapped.err, "");
    const json shown = json::parse(mapped.out);
    EXPECT_EQ(shown.at("outputFolder"), dir.File("mnt/d/OUT"));
    EXPECT_EQ(shown.at("storedOutputFolder"), "D:\\out");
    const json& pages = shown.at("pages");
    EXPECT_EQ(pages[1].at("sourcePath"), dir.File("srv/jobs/Mag/P001.EPS"));
    EXPECT_EQ(pages[1].at("storedSourcePath"), "C:\\jobs\\mag\\p001.eps");
    EXPECT_EQ(pages[2].at("sourcePath"), dir.File("mnt/prepress/本文/P002.eps"));
    EXPECT_EQ(pages[2].at("storedSourcePath"), "\\\\nas\\prepress\\本文\\p002.eps");
    // Each stored text is the plan's bytes: the Japanese folder's CP932 too.
    const OriginalPlan original = ReadOriginalPlan(stored);
    ASSERT_EQ(pages.size(), original.pages.size());
    EXPECT_EQ(Cp932(shown.at("storedOutputFolder")), original.folder);
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(Cp932(pages[i].at("storedSourcePath")), original.pages[i].first) << "page " << i + 1;

    // A plan of Linux paths stores the paths it names.
    const ProgramOutcome linuxShown = Run({"show", linuxPlan, "--json"}, false);
    ASSERT_EQ(linuxShown.status, 0) << linuxShown.err;
    const json linux = json::parse(linuxShown.out);
    EXPECT_EQ(linux.at("storedOutputFolder"), linux.at("outputFolder"));
    EXPECT_EQ(linux.at("storedOutputFolder"), dir.File("linux-out"));
    for (const json& page : linux.at("pages"))
        EXPECT_EQ(page.at("storedSourcePath"), page.at("sourcePath")) << page.at("page");
    EXPECT_EQ(linux.at("pages")[2].at("storedSourcePath"), dir.File("mnt/prepress/本文/P002.eps"));
}

TEST_F(WindowsPlan, UnmappedPathsAreNamedOnStderrWithJsonTooInTheSameWords)
{
    const ProgramOutcome table = Run({"show", plan}, false);
    const ProgramOutcome listed = Run({"show", plan, "--json"}, false);
    ASSERT_EQ(table.status, 0) << table.err;
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, table.err);
    EXPECT_EQ(listed.err,
              "foliotag: 出力先フォルダ「D:\\out」は Windows のパスです：D:\\ に対応するフォルダーを設定してください\n"
              "foliotag: page 2: C:\\jobs\\mag\\p001.eps: Windows のパスです：C:\\ に対応するフォルダーを"
              "設定してください\n"
              "foliotag: page 3: \\\\nas\\prepress\\本文\\p002.eps: Windows のパスです：\\\\nas\\prepress "
              "に対応するフォルダーを設定してください\n");
    // stdout is the JSON alone, the stored paths the paths shown, since nothing maps them.
    const json shown = json::parse(listed.out);
    EXPECT_EQ(shown.at("storedOutputFolder"), "D:\\out");
    EXPECT_EQ(shown.at("outputFolder"), "D:\\out");
    EXPECT_EQ(shown.at("pages")[2].at("storedSourcePath"), "\\\\nas\\prepress\\本文\\p002.eps");
    EXPECT_EQ(shown.at("pages")[2].at("sourcePath"), "\\\\nas\\prepress\\本文\\p002.eps");
}

TEST_F(WindowsPlan, StoredBytesThatAreNoTextAreShownByTheirValue)
{
    // 85 40 is a pair CP932 has no character for, 80 and FF no characters at all.
    PlanRecipe odd = NewPlanRecipe(4);
    odd.folder = "D:\\out\x80";
    odd.pages[1].first = Cp932("C:\\jobs\\本文\\") + "\x85\x40\xFF.eps";
    WriteFile(plan, BuildPlan(odd));
    const ProgramOutcome listed = Run({"show", plan, "--json"}, true);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find(R"("storedSourcePath": "C:\\jobs\\本文\\\uef85@\uefff.eps")"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find(R"("storedOutputFolder": "D:\\out\uef80")"), std::string::npos);
    const json shown = json::parse(listed.out);
    EXPECT_EQ(shown.at("pages")[1].at("storedSourcePath"), "C:\\jobs\\本文\\\uEF85@\uEFFF.eps");
    EXPECT_EQ(shown.at("storedOutputFolder"), "D:\\out\uEF80");
    // The path here is the one the plan reads, a mark for each character that is none; the stored
    // one alone keeps the bytes.
    EXPECT_EQ(shown.at("pages")[1].at("sourcePath"), dir.File("srv/jobs/本文/\uFFFD\uFFFD.eps"));
}

TEST_F(WindowsPlan, TheConfigurationFilesAloneMapIt)
{
    const std::vector<std::string> environment = ConfigurationFiles();
    // mapped is false, so no --map is passed and whatever resolves comes from the two files.
    const json shown = ShowJson(false, environment);
    EXPECT_EQ(shown.at("outputFolder"), dir.File("mnt/d/OUT"));
    EXPECT_EQ(shown.at("pages")[1].at("icon"), "ready");
    EXPECT_EQ(shown.at("pages")[2].at("sourcePath"), dir.File("mnt/prepress/本文/P002.eps"));
    const ProgramOutcome run = Run({"run", plan}, false, environment);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FilesIn(dir.File("mnt/d/OUT")).size(), 2u);

    // The user's file is read from ~/.config when XDG_CONFIG_HOME is not set.
    const ProgramOutcome byHome =
        Run({"show", plan, "--json"}, false, {"XDG_CONFIG_HOME=", "HOME=" + dir.File("home"), environment[1]});
    ASSERT_EQ(byHome.status, 0) << byHome.err;
    EXPECT_EQ(json::parse(byHome.out).at("pages")[1].at("icon"), "ready");

    // A --map comes before the files: the same prefix mapped elsewhere on the command line wins.
    fs::create_directories(dir.File("moved/Mag"));
    // The copy has another folder and another case, so the path shown tells which mapping was
    // used.
    fs::copy_file(dir.File("srv/jobs/Mag/P001.EPS"), dir.File("moved/Mag/p001.eps"));
    const ProgramOutcome moved =
        Run({"show", plan, "--json", "--map", "c:/JOBS/=" + dir.File("moved")}, false, environment);
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(json::parse(moved.out).at("pages")[1].at("sourcePath"), dir.File("moved/Mag/p001.eps"));
}

TEST_F(WindowsPlan, EditedAndSavedItKeepsItsWindowsPathsByteForByte)
{
    // Each command loads the plan and saves it again or reads it for the export, with the mappings
    // in force, so a resolved path would have a chance to slip into the file. The export has to
    // come before the load, which reads the file it wrote.
    for (const std::vector<std::string>& edit : {
             std::vector<std::string>{"comment", plan, "--page", "1", "表紙です"},
             {"numbering", plan, "--start", "3", "--start-page", "2", "--align", "centre"},
             {"settings", "export", plan, dir.File("s.non")},
             {"settings", "load", plan, dir.File("s.non")},
         }) {
        const ProgramOutcome o = Run(edit, false, ConfigurationFiles());
        ASSERT_EQ(o.status, 0) << o.err;
    }
    // Here the run uses the mapped folder and saves a new prefix, so the plan is really rewritten
    // and not left alone for want of a change.
    const ProgramOutcome run = Run({"run", plan, "--save", "--prefix", "Q"}, true);
    EXPECT_EQ(run.status, 0) << run.err;

    // Both are read in the stored layout, without going through the program, so the paths compared
    // are the raw bytes and not what show makes of them.
    const OriginalPlan before = ReadOriginalPlan(stored);
    const OriginalPlan after = ReadOriginalPlan(ReadFile(plan));
    EXPECT_EQ(after.folder, before.folder);
    EXPECT_EQ(after.prefix, "Q");
    EXPECT_EQ(after.settings, before.settings);
    ASSERT_EQ(after.pages.size(), before.pages.size());
    EXPECT_EQ(after.pages[0].second, Cp932("表紙です"));
    for (std::size_t i = 0; i < before.pages.size(); ++i)
        EXPECT_EQ(after.pages[i].first, before.pages[i].first) << "page " << i + 1;
    // The edits stay: the start number reached the stamp and the names.
    const json shown = ShowJson(true);
    // Numbering starts at page 2 with 3, so index 1 carries 3. Its output is still named by the
    // page, Q002.eps.
    EXPECT_EQ(shown.at("pages")[1].at("number"), 3);
    EXPECT_EQ(shown.at("numbering").at("Align"), "centre");
    EXPECT_TRUE(fs::exists(dir.File("mnt/d/OUT/Q002.eps")));
}

TEST_F(WindowsPlan, AFileAssignedUnderAMappedFolderIsStoredThePlansWay)
{
    WriteFile(dir.File("srv/jobs/Mag/new.eps"), BuildEps({}).bytes);
    fs::create_directories(dir.File("elsewhere"));
    WriteFile(dir.File("elsewhere/other.eps"), BuildEps({}).bytes);

    // The plan's pages hold Windows paths: a mapped file is stored the Windows way.
    ASSERT_EQ(Run({"assign", plan, "--page", "4", dir.File("srv/jobs/Mag/new.eps")}, true).status, 0);
    // The part below the mapped folder keeps the case found on disk: Mag, although page 2 of the
    // same plan says mag.
    EXPECT_EQ(ReadOriginalPlan(ReadFile(plan)).pages[3].first, "C:\\jobs\\Mag\\new.eps");
    // And back again: the stored Windows path leads to the file that was assigned.
    EXPECT_EQ(ShowJson(true).at("pages")[3].at("sourcePath"), dir.File("srv/jobs/Mag/new.eps"));
    // One that no mapping covers keeps its Linux path.
    ASSERT_EQ(Run({"assign", plan, "--page", "1", dir.File("elsewhere/other.eps")}, true).status, 0);
    // One plan can so hold both kinds of path. The assignment leaves the Windows path on page 2 as
    // it was.
    EXPECT_EQ(ReadOriginalPlan(ReadFile(plan)).pages[0].first, dir.File("elsewhere/other.eps"));
    EXPECT_EQ(ReadOriginalPlan(ReadFile(plan)).pages[1].first, ReadOriginalPlan(stored).pages[1].first);

    // A plan of Linux paths stores Linux paths, mapped or not.
    ASSERT_EQ(Run({"assign", linuxPlan, "--page", "4", dir.File("srv/jobs/Mag/new.eps")}, true).status, 0);
    EXPECT_EQ(ReadOriginalPlan(ReadFile(linuxPlan)).pages[3].first, dir.File("srv/jobs/Mag/new.eps"));
}

TEST_F(WindowsPlan, ANameThatMatchesTwoFilesButForCaseIsRefusedNamingBoth)
{
    // This needs a file system that tells case apart. With an exact match there would be nothing
    // to decide; here both names fit equally well, and taking either could print the wrong page.
    WriteFile(dir.File("srv/jobs/Mag/p001.EPS"), BuildEps({}).bytes); // beside P001.EPS; "p001.eps" is neither
    const json page = ShowJson(true).at("pages")[1];
    EXPECT_EQ(page.at("icon"), "rejected");
    EXPECT_EQ(page.at("reason"), "元ファイル名: 大文字と小文字の違いしかない名前が複数あり、どれか決められません：" +
                                     dir.File("srv/jobs/Mag/P001.EPS") + "、" + dir.File("srv/jobs/Mag/p001.EPS"));
    const ProgramOutcome run = Run({"run", plan}, true);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("どれか決められません"), std::string::npos) << run.err;
    // Only the page in doubt is left out. Page 3 is still written, and the status of 1 tells of
    // the failure.
    EXPECT_FALSE(fs::exists(dir.File("mnt/d/OUT/P002.eps")));
    EXPECT_TRUE(fs::exists(dir.File("mnt/d/OUT/P003.eps")));
}

TEST_F(WindowsPlan, InspectTakesAWindowsPathThroughTheMappings)
{
    // The prefix is matched without regard to case and so is the rest of the path; what is shown
    // is the name on disk.
    const ProgramOutcome inspected = Run({"inspect", "c:\\JOBS\\mag\\p001.eps", "--json"}, true);
    ASSERT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_EQ(json::parse(inspected.out)[0].at("sourcePath"), dir.File("srv/jobs/Mag/P001.EPS"));
    // The three mappings are given but none is for E:, so the message names the drive that is
    // lacking. Inspect has no plan to show the reason in and refuses with status 2.
    const ProgramOutcome unmapped = Run({"inspect", "E:\\p.eps"}, true);
    EXPECT_EQ(unmapped.status, 2);
    EXPECT_EQ(unmapped.err, "foliotag: E:\\p.eps: a Windows path that no path mapping covers: map E:\\ to a folder "
                            "here (--map, or foliotag paths add)\n");
}

TEST_F(WindowsPlan, AMappingThatCannotBeReadIsNamedAndNothingRuns)
{
    const ProgramOutcome badMap = Run({"show", plan, "--map", "C:\\jobs"}, false);
    EXPECT_EQ(badMap.status, 2);
    EXPECT_EQ(badMap.err, "foliotag: --map: \"C:\\jobs\" is not WINDOWS-PREFIX=LINUX-FOLDER\n");
    // ConfigurationFiles writes a good user's file first, so the faulty one has to be written
    // after it.
    std::vector<std::string> environment = ConfigurationFiles();
    WriteFile(dir.File("home/.config/foliotag/paths.conf"), "C:\\jobs=/srv\njobs=/srv/jobs\n");
    // The --map options alone would cover the whole plan, yet the faulty line still stops the run
    // before any output is written.
    const ProgramOutcome badLine = Run({"run", plan}, true, environment);
    EXPECT_EQ(badLine.status, 2);
    EXPECT_EQ(badLine.err, "foliotag: " + dir.File("home/.config/foliotag/paths.conf") +
                               ":2: \"jobs\" is not a Windows drive, folder or share (C:\\, C:\\jobs, "
                               "\\\\server\\share); correct the line or remove it\n");
    EXPECT_TRUE(fs::is_empty(dir.File("mnt/d/OUT")));
}

} // namespace
