// SPDX-License-Identifier: MIT
// The files of path mappings: where they are looked for, what a line holds, and how one mapping is
// set or taken out with every other line kept.
#include "settings/PathMappingFile.h"

#include "framework/Cp932.h"
#include "framework/ScriptedHost.h"
#include "settings/PathMappingDialog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Sets the variables for the test's length and puts back what was there.
class Environment {
public:
    // Each old value is copied before its variable is changed, since the pointer from getenv need
    // not stay valid after setenv. Nullopt records a variable that was not set, which differs from
    // an empty one. A name should be listed once, because the values are put back in the order of
    // the list.
    explicit Environment(const std::vector<std::pair<const char*, std::optional<std::string>>>& values)
    {
        for (const auto& [name, value] : values) {
            const char* before = std::getenv(name);
            m_before.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            Set(name, value);
        }
    }
    ~Environment()
    {
        for (const auto& [name, value] : m_before)
            Set(name, value);
    }
    // A copy would put the old values back a second time, perhaps in the middle of another test.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    static void Set(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> m_before;
};

TEST(PathMappingFile, TheFilesAreLookedForWhereTheXdgVariablesSay)
{
    struct Case {
        std::optional<std::string> configHome, configDirs, home;
        std::string user;
        std::vector<std::string> system;
    };
    // An empty variable counts as one not set, so the second and third cases agree. "rel::/c"
    // splits at the colons into a relative name, an empty one and /c, of which only /c is used.
    for (const Case& c : {
             Case{"/x/config",
                  "/a:/b",
                  "/h",
                  "/x/config/foliotag/paths.conf",
                  {"/a/foliotag/paths.conf", "/b/foliotag/paths.conf"}},
             Case{std::nullopt, std::nullopt, "/h", "/h/.config/foliotag/paths.conf", {"/etc/xdg/foliotag/paths.conf"}},
             Case{"", "", "/h", "/h/.config/foliotag/paths.conf", {"/etc/xdg/foliotag/paths.conf"}},
             // Folders that are not full paths are passed by, as the rule of these variables says.
             Case{"relative", "rel::/c", "/h", "/h/.config/foliotag/paths.conf", {"/c/foliotag/paths.conf"}},
         }) {
        // Must live until both lists are read. It ends with each round, so no case sees the
        // variables of the one before.
        Environment environment(
            {{"XDG_CONFIG_HOME", c.configHome}, {"XDG_CONFIG_DIRS", c.configDirs}, {"HOME", c.home}});
        EXPECT_EQ(UserPathMappingFile(), c.user);
        EXPECT_EQ(SystemPathMappingFiles(), c.system);
    }
}

TEST(PathMappingFile, EachLineIsOneMappingACommentOrBlank)
{
    LoadedMappings loaded;
    // Six lines, of which the last has no line end. Blank lines and comments are counted too,
    // which is why the mappings come from f:3 and f:6 and the fault from f:5.
    ReadPathMappingText("f", "# comment\r\n  \n C:\\jobs = /srv/jobs \r\n\t# indented comment\nbad\n\\\\nas\\x=/mnt/x",
                        loaded);
    ASSERT_EQ(loaded.mappings.size(), 2u);
    EXPECT_EQ(loaded.mappings[0], (PathMapping{"C:\\jobs", "/srv/jobs", "f:3"}));
    EXPECT_EQ(loaded.mappings[1], (PathMapping{"\\\\nas\\x", "/mnt/x", "f:6"}));
    EXPECT_EQ(loaded.faults, std::vector<std::string>{"f:5: \"bad\" is not WINDOWS-PREFIX=LINUX-FOLDER"});
    EXPECT_EQ(loaded.japaneseFaults.size(), 1u);
}

TEST(PathMappingFile, AMappingIsSetOrTakenOutAndTheOtherLinesStay)
{
    // The second and the last line name the same folder, differing in case, slashes and the
    // trailing separator. Setting it rewrites the first of them and drops the other.
    const std::string text = "# ours\r\nC:\\jobs=/old\r\n\nD:\\=/d\nc:/JOBS/=/older";
    EXPECT_EQ(WithPathMapping(text, {"c:\\Jobs", "/new", ""}), "# ours\r\nc:\\Jobs=/new\n\nD:\\=/d\n");
    // A new mapping goes to the end, and the last line, which had no line end, gets one first so
    // that the two do not run together.
    EXPECT_EQ(WithPathMapping(text, {"E:", "/e", ""}),
              "# ours\r\nC:\\jobs=/old\r\n\nD:\\=/d\nc:/JOBS/=/older\nE:=/e\n");
    EXPECT_EQ(WithPathMapping("", {"E:", "/e", ""}), "E:=/e\n");
    std::size_t removed = 0;
    EXPECT_EQ(WithoutPathMapping(text, "C:\\JOBS\\", removed), "# ours\r\n\nD:\\=/d\n");
    EXPECT_EQ(removed, 2u);
    // Nothing matches, so only the missing last line end is added. The count is set anew by each
    // call: it goes from 2 back to 0.
    EXPECT_EQ(WithoutPathMapping(text, "F:", removed), "# ours\r\nC:\\jobs=/old\r\n\nD:\\=/d\nc:/JOBS/=/older\n");
    EXPECT_EQ(removed, 0u);
}

// What an added mapping's text turns into: refused, naming what is wrong, or a mapping that
// the file's reader gives back as it was written, alone, among the lines already there.
TEST(PathMappingFile, WhatIsAddedReadsBackAsItWasOrIsRefused)
{
    struct Case {
        std::string text;
        std::string listed;  // the mapping read back; empty when refused
        std::string problem; // what the refusal names
    };
    const std::string before = "# ours\r\nD:\\=/mnt/d\n";
    for (const Case& c : {
             Case{"C:\\jobs=/srv/jobs\nD:\\=/etc", "", "the Linux folder holds a line feed"},
             Case{"C:\\jobs\n=/srv/jobs", "", "the Windows prefix holds a line feed"},
             Case{"C:\\jobs=/srv/jobs\r", "", "holds a carriage return"},
             Case{std::string("C:\\a=/srv/a\0/x", 14), "", "holds a NUL byte"},
             Case{"C:\\a=/srv/a\tb", "", "holds a tab"},
             Case{"C:\\a=/srv/\x7F", "", "holds the control character 0x7F"},
             Case{"C:\\\x83\\=/b", "", "is not UTF-8 text (the byte 0x83 at offset 3)"},
             Case{"C:\\\xC1\x81=/b", "", "is not UTF-8 text (the byte 0xC1 at offset 3)"},
             Case{"C:\\a=/srv/\xE6\x9C", "", "is not UTF-8 text (the byte 0xE6 at offset 10)"},
             Case{"C:\\a=/b /", "C:\\a=/b", ""}, Case{"C:\\a=/b / / ", "C:\\a=/b", ""},
             Case{"C:\\a = /b/\t", "C:\\a=/b", ""}, Case{"C:\\a=/ /", "C:\\a=/", ""},
             Case{"C:\\a=b=/srv/a=/b", "C:\\a=b=/srv/a=/b", ""}, Case{"C:\\本文 =/srv/本文 ", "C:\\本文=/srv/本文", ""},
             Case{"d:\\=/srv/d", "d:\\=/srv/d", ""}, // replaces D:\ in its line
         }) {
        MappingProblem problem;
        const auto mapping = ParsePathMapping(c.text, problem);
        if (c.listed.empty()) {
            EXPECT_EQ(mapping, std::nullopt) << c.listed;
            EXPECT_NE(problem.english.find(c.problem), std::string::npos) << problem.english;
            EXPECT_FALSE(problem.japanese.empty());
            EXPECT_TRUE(IsValidUtf8(problem.english)) << problem.english;
            EXPECT_EQ(problem.english.find_first_of(std::string("\n\r\t\0\x7F", 5)), std::string::npos)
                << problem.english;
            continue;
        }
        ASSERT_TRUE(mapping) << problem.english;
        EXPECT_EQ(PathMappingText(*mapping), c.listed);
        LoadedMappings loaded;
        ReadPathMappingText("f", WithPathMapping(before, *mapping), loaded);
        EXPECT_EQ(loaded.faults, std::vector<std::string>{});
        const bool replaces = SameWindowsPrefix(mapping->windowsPrefix, "D:\\");
        ASSERT_EQ(loaded.mappings.size(), replaces ? 1u : 2u) << c.listed;
        EXPECT_EQ(PathMappingText(loaded.mappings.back()), c.listed);
    }
}

// The dialog refuses what the file could not give back, naming the row and what is wrong,
// and keeps what it takes as it reads back.
TEST(PathMappingFile, TheDialogRefusesControlBytesByRowAndWritesWhatReadsBack)
{
    TempDir dir;
    const Environment environment({{"XDG_CONFIG_HOME", dir.Path()}});
    ScriptedHost host;
    for (const std::string& folder : {std::string("/srv/a\tb"), std::string("/srv/a\0b", 7), std::string("/srv/a / ")})
        host.dialogs.push_back(
            {{{CPathMappingDlg::kPrefixId + 1, "C:\\jobs"}, {CPathMappingDlg::kFolderId + 1, folder}}, {}, {}, IDOK});
    ASSERT_TRUE(EditPathMappings(host));
    ASSERT_EQ(host.records.size(), 1u);
    const std::vector<std::string>& refusals = host.records[0].validationMessages;
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_NE(refusals[0].find("2 行目: "), std::string::npos) << refusals[0];
    EXPECT_NE(refusals[0].find("Linux のフォルダーにタブがあります"), std::string::npos) << refusals[0];
    EXPECT_NE(refusals[1].find("Linux のフォルダーにNUL バイトがあります"), std::string::npos) << refusals[1];
    LoadedMappings loaded;
    ReadPathMappingFile(UserPathMappingFile(), loaded);
    EXPECT_EQ(loaded.faults, std::vector<std::string>{});
    ASSERT_EQ(loaded.mappings.size(), 1u);
    EXPECT_EQ(PathMappingText(loaded.mappings[0]), "C:\\jobs=/srv/a");
}

// The table starts with the prefixes the plan needs that the file has not, then the file's
// mappings; what is changed goes into the file as `foliotag paths` writes it, its other lines kept.
TEST(PathMappingFile, TheTableStartsWithTheNeededPrefixesAndKeepsTheFilesOtherLines)
{
    TempDir dir;
    const Environment environment({{"XDG_CONFIG_HOME", dir.Path()}});
    const std::string file = UserPathMappingFile();
    WritePathMappingFile(file, "# ours\nD:\\ = /srv/d\nE:\\ = /srv/e\n");
    ScriptedHost host;
    // C:\ gets its folder, \\nas\prepress stays without one, E:\ is emptied, D:\ kept.
    host.dialogs.push_back({{{CPathMappingDlg::kFolderId, "/srv/c"},
                             {CPathMappingDlg::kPrefixId + 3, ""},
                             {CPathMappingDlg::kFolderId + 3, ""}},
                            {},
                            {},
                            IDOK});
    ASSERT_TRUE(EditPathMappings(host, {"C:\\", "d:\\", "\\\\nas\\prepress"}));
    const auto& shown = host.records.at(0).openingTexts;
    EXPECT_EQ(shown.at(CPathMappingDlg::kPrefixId), "C:\\");
    EXPECT_EQ(shown.at(CPathMappingDlg::kFolderId), "");
    EXPECT_EQ(shown.at(CPathMappingDlg::kPrefixId + 1), "\\\\nas\\prepress");
    EXPECT_EQ(shown.at(CPathMappingDlg::kPrefixId + 2), "D:\\");
    EXPECT_EQ(shown.at(CPathMappingDlg::kFolderId + 2), "/srv/d");
    EXPECT_EQ(shown.at(CPathMappingDlg::kPrefixId + 3), "E:\\");
    EXPECT_EQ(shown.at(CPathMappingDlg::kFileId), file);
    EXPECT_EQ(PathMappingFileText(file), "# ours\nD:\\ = /srv/d\nC:\\=/srv/c\n");
}

} // namespace
