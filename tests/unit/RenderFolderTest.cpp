// SPDX-License-Identifier: MIT
#include "proof/RenderFolder.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The id of a process that has ended and been waited for.
pid_t EndedProcess()
{
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it neither runs the test program's exit handlers nor
    // flushes a second copy of its buffered output.
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    // Until waitpid has reaped it, an ended child is still a zombie and its id still names a
    // process.
    return pid;
}

TEST(RenderFolder, CarriesItsMakersIdAndGoesWithWhatIsInIt)
{
    TempDir dir;
    // Kept outside the block, so the name is still there to check once the folder's destructor has
    // run.
    std::string path;
    {
        const RenderFolder folder(dir.Path());
        ASSERT_TRUE(folder.Made());
        path = folder.Path();
        const std::string name = fs::path(path).filename().string();
        // The process id in the name is what tells a folder in use from an abandoned one in the
        // test below.
        const std::string stem = "foliotag-gs-" + std::to_string(::getpid()) + "-";
        EXPECT_TRUE(name.starts_with(stem)) << name;
        EXPECT_EQ(name.size(), stem.size() + 6) << name;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A file and a subfolder make the removal recursive, since rmdir alone refuses a folder
        // that is not empty.
        WriteFile(path + "/left", "x");
        fs::create_directory(path + "/inner");
    }
    EXPECT_FALSE(fs::exists(path));
    // Without its parent no folder can be made, and the temporary is destroyed in that state at
    // the end of this statement.
    EXPECT_FALSE(RenderFolder(dir.File("not-there")).Made());
}

TEST(RenderFolder, OnlyTheFoldersOfEndedProcessesAreRemoved)
{
    TempDir dir;
    const std::string ended = std::to_string(EndedProcess());
    const std::string live = std::to_string(::getpid());
    // What a link of that name points at is someone's, never followed.
    fs::create_directory(dir.File("elsewhere"));
    WriteFile(dir.File("elsewhere/kept"), "kept");
    struct Entry {
        std::string name;
        enum { Folder, File, Link } kind;
        bool removed;
    };
    // Only the first entry meets every condition; each of the others breaks one, so a check that
    // is dropped shows under that entry's name.
    const Entry entries[] = {
        {"foliotag-gs-" + ended + "-Ab3dEf", Entry::Folder, true},
        {"foliotag-gs-" + live + "-Ab3dEf", Entry::Folder, false},
        {"foliotag-gs-" + ended + "-Ab3dE", Entry::Folder, false},   // not mkdtemp's six
        {"foliotag-gs-" + ended + "x-Ab3dEf", Entry::Folder, false}, // not an id
        {"foliotag-gs--Ab3dEf", Entry::Folder, false},
        {"foliotag-gs-Ab3dEf", Entry::Folder, false}, // no id: whose it is cannot be told
        {"foliotag-gs-" + ended + "-Xy7zWv", Entry::File, false},
        {"foliotag-gs-" + ended + "-Lk5mNo", Entry::Link, false},
    };
    for (const Entry& e : entries) {
        const std::string path = dir.File(e.name);
        if (e.kind == Entry::Folder) {
            fs::create_directory(path);
            WriteFile(path + "/page.ppm", "P6");
        } else if (e.kind == Entry::File) {
            WriteFile(path, "mine");
        } else {
            fs::create_directory_symlink(dir.File("elsewhere"), path);
        }
    }
    RemoveAbandonedRenderFolders(dir.Path());
    // symlink_status looks at the entry itself, so the link counts as present whatever became of
    // its target.
    for (const Entry& e : entries)
        EXPECT_EQ(!fs::exists(fs::symlink_status(dir.File(e.name))), e.removed) << e.name;
    EXPECT_EQ(ReadFile(dir.File("elsewhere/kept")), "kept");
    // A folder that cannot be read is passed over.
    RemoveAbandonedRenderFolders(dir.File("not-there"));
}

} // namespace
