// SPDX-License-Identifier: MIT
// The files of path mappings: where they are looked for, what a line holds, and how one mapping is
// set or taken out with every other line kept.
#include "settings/PathMappingFile.h"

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

} // namespace
