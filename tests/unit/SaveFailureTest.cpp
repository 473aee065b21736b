// SPDX-License-Identifier: MIT
// Saves that fail part-way — a full disk, a folder the user may not write, a read-only file —
// leave the previous plan byte for byte, no stray file beside it, and the plan still marked
// modified; the settings export leaves the old file or writes the whole new one. The failures are made real
// in a child process (a file-size limit, an unprivileged user), so the test means the same as
// root and as an ordinary user.

#include "framework/Archive.h"
#include "framework/AtomicFile.h"
#include "framework/CException.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/FailingSystemCall.h"
#include "support/InChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// In the child: files may grow to limit bytes at most; a write beyond fails with EFBIG.
void LimitFileSize(rlim_t limit)
{
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl {};
    ::getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &rl);
}

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A plan saved once, then changed: a save now would write more bytes than the first.
struct SavedPlan {
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc{host};
    std::string folder;
    std::string path;
    std::string before;

    SavedPlan()
    {
        folder = dir.File("plans");
        std::filesystem::create_directory(folder);
        path = folder + "/book.dai";
        doc.SetUpPages(36);
        doc.m_pages[3]->m_comment = "差し替え";
        doc.OnSaveDocument(path);
        before = ReadFile(path);
        for (std::uint32_t i = 0; i < doc.m_pageCount; ++i)
            doc.m_pages[i]->m_comment = "page comment " + std::to_string(i + 1) + std::string(40, 'x');
        doc.m_outputFolder = "/srv/out";
        doc.SetModifiedFlag(true);
    }

    // In the child: the save must throw naming the plan and change nothing of the document.
    std::string SaveMustFail(const std::string& expectedText)
    {
        try {
            doc.OnSaveDocument(path);
            return "the save succeeded";
        } catch (const CException& e) {
            std::string report;
            if (e.File() != path)
                report += "the failure names " + e.File() + "; ";
            if (std::string(e.what()).find(path) != 0)
                report += "the message does not start with the file: " + std::string(e.what()) + "; ";
            if (std::string(e.what()).find(expectedText) == std::string::npos)
                report += "the message lacks \"" + expectedText + "\": " + e.what() + "; ";
            if (!doc.IsModified())
                report += "the modified flag was cleared; ";
            if (doc.GetPathName() != path)
                report += "the path changed; ";
            return report;
        }
    }
};

TEST(SaveFailure, FullDiskAtAnyPointKeepsThePreviousPlan)
{
    SavedPlan plan;
    CArchive sizing;
    plan.doc.Serialize(sizing);
    const std::size_t newSize = sizing.Buffer().size();
    ASSERT_GT(newSize, plan.before.size());
    // Nothing fits, a byte fits, the old plan fits, half fits, all but the last byte fits.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, plan.before.size(), newSize / 2, newSize - 1}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        EXPECT_EQ(InChild([&] {
                      LimitFileSize(limit);
                      return plan.SaveMustFail("(code " + std::to_string(EFBIG) + ")");
                  }),
                  "");
        EXPECT_EQ(ReadFile(plan.path), plan.before);
        EXPECT_EQ(Names(plan.folder), std::set<std::string>{"book.dai"});
    }
    // With room enough the same save goes through.
    EXPECT_EQ(InChild([&] {
                  LimitFileSize(newSize);
                  plan.doc.OnSaveDocument(plan.path);
                  return plan.doc.IsModified() ? std::string("still modified") : std::string();
              }),
              "");
    EXPECT_EQ(ReadFile(plan.path), sizing.Buffer());
}

TEST(SaveFailure, SavesKilledAtAnyMomentLeaveNoTemporaryFilesForEver)
{
    SavedPlan plan;
    CArchive sizing;
    plan.doc.Serialize(sizing);
    const std::string after = sizing.Buffer();
    std::mt19937 random(9);
    for (int attempt = 0; attempt < 30; ++attempt) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;)
                plan.doc.OnSaveDocument(plan.path);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string now = ReadFile(plan.path);
        EXPECT_TRUE(now == plan.before || now == after) << attempt;
    }
    // One that another save still holds stays; the ones nothing holds go with the next save.
    const std::string live = plan.folder + "/.foliotag-save-Live01234567";
    WriteFile(live, "being written");
    const int holder = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    WriteFile(plan.folder + "/.foliotag-save-Stale0123456", "left by a killed save");
    // The killed children count as another program that changed the plan: replacing it is agreed.
    plan.host.answers.push_back(true);
    EXPECT_TRUE(plan.doc.OnSaveDocument(plan.path));
    EXPECT_EQ(Names(plan.folder), (std::set<std::string>{".foliotag-save-Live01234567", "book.dai"}));
    ::close(holder);
    EXPECT_EQ(ReadFile(plan.path), after);
}

TEST(SaveFailure, FolderWithoutWritePermissionKeepsThePreviousPlan)
{
    SavedPlan plan;
    // The unprivileged user must reach the folder and read the plan, but not write there.
    std::filesystem::permissions(plan.dir.Path(), std::filesystem::perms(0755));
    std::filesystem::permissions(plan.path, std::filesystem::perms(0644));
    std::filesystem::permissions(plan.folder, std::filesystem::perms(0555));
    EXPECT_EQ(InChild([&] {
                  if (auto failed = DropPrivileges(); !failed.empty())
                      return failed;
                  return plan.SaveMustFail("(code " + std::to_string(EACCES) + ")");
              }),
              "");
    EXPECT_EQ(ReadFile(plan.path), plan.before);
    EXPECT_EQ(Names(plan.folder), std::set<std::string>{"book.dai"});
}

TEST(SaveFailure, ReadOnlyPlanIsNotReplacedEvenByRoot)
{
    SavedPlan plan;
    std::filesystem::permissions(plan.path, std::filesystem::perms(0444));
    EXPECT_EQ(plan.SaveMustFail("the file is read-only (code 13); make it writable or save under another name"), "");
    EXPECT_EQ(ReadFile(plan.path), plan.before);
    EXPECT_EQ(Names(plan.folder), std::set<std::string>{"book.dai"});
    EXPECT_EQ(std::filesystem::status(plan.path).permissions(), std::filesystem::perms(0444));
}

// The file's data reached the disk with the sync before the rename: a close that reports a
// failure afterwards (a network file system's late write error) does not undo a save that is
// complete and in place.
TEST(SaveFailure, ACloseThatFailsAfterTheRenameIsNotAFailedSave)
{
    TempDir dir;
    const std::string path = dir.File("book.dai");
    WriteFile(path, "old plan");
    EXPECT_EQ(InChild([&]() -> std::string {
                  // Every descriptor the save opens is at least the lowest one free now.
                  const int lowest = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                  if (lowest < 0 || ::close(lowest) != 0)
                      return "cannot find the lowest free descriptor";
                  if (std::string failed = FailSystemCall(SYS_close, EIO, lowest); !failed.empty())
                      return failed;
                  WriteFileAtomically(path, "new plan");
                  return {};
              }),
              "");
    EXPECT_EQ(ReadFile(path), "new plan");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"book.dai"});
}

// Settings export

// A settings file of another plan, with a section and comments of its own: every key holds a
// value that the document's export changes.
const std::string kOtherSettings = "; hand-written notes stay\r\n[keep]\r\nthis=1\r\n\r\n[position]\r\nMODE=1\r\n"
                                   "Y=10.000000\r\nLX=11.000000\r\nCX=12.000000\r\nRX=13.000000\r\n[font]\r\n"
                                   "lfHeight=-7\r\nlfWidth=7\r\nlfEscapement=7\r\nlfOrientation=7\r\nlfWeight=700\r\n"
                                   "lfItalic=1\r\nlfUnderline=1\r\nlfStrikeOut=1\r\nlfCharSet=0\r\nlfOutPrecision=1\r\n"
                                   "lfClipPrecision=1\r\nlfQuality=2\r\nlfPitchAndFamily=2\r\nlfFaceName=Courier\r\n"
                                   "PointSize=99\r\nBorder=1.000000\r\n[after]\r\nlast=2\r\n";

TEST(SaveFailure, SettingsExportOnAFullDiskLeavesTheOldFileOrWritesTheWholeNewOne)
{
    TempDir dir;
    const std::string path = dir.File("shared.non");
    ScriptedHost host;
    CFoliotagDoc doc(host); // the defaults: every key differs from the file's
    doc.SetModifiedFlag(true);
    const std::string complete = dir.File("complete.non");
    WriteFile(complete, kOtherSettings);
    doc.WriteSettings(complete);
    const std::string whole = ReadFile(complete);
    ASSERT_NE(whole, kOtherSettings);

    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{40}, whole.size() - 1, whole.size(), whole.size() + 400}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        WriteFile(path, kOtherSettings);
        EXPECT_EQ(InChild([&] {
                      LimitFileSize(limit);
                      host.fileDialogs.push_back(std::vector<std::string>{path});
                      doc.ExportSettings();
                      return doc.IsModified() ? std::string() : std::string("the export cleared the flag");
                  }),
                  "");
        // Not a key of the new values without all of them.
        EXPECT_EQ(ReadFile(path), limit >= whole.size() ? whole : kOtherSettings);
        EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"complete.non", "shared.non"}));
    }
}

TEST(SaveFailure, SettingsExportIntoAReadOnlyFileOrFolderWritesNothing)
{
    TempDir dir;
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetModifiedFlag(false);
    const std::string readOnlyFile = dir.File("locked.non");
    WriteFile(readOnlyFile, kOtherSettings);
    std::filesystem::permissions(readOnlyFile, std::filesystem::perms(0444));
    host.fileDialogs.push_back(std::vector<std::string>{readOnlyFile});
    doc.ExportSettings(); // a failed write is not reported: the export simply ends
    EXPECT_EQ(ReadFile(readOnlyFile), kOtherSettings);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(doc.IsModified());

    const std::string folder = dir.File("closed");
    std::filesystem::create_directory(folder);
    WriteFile(folder + "/shared.non", kOtherSettings);
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    std::filesystem::permissions(folder + "/shared.non", std::filesystem::perms(0644));
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    EXPECT_EQ(InChild([&] {
                  if (auto failed = DropPrivileges(); !failed.empty())
                      return failed;
                  doc.WriteSettings(folder + "/shared.non");
                  doc.WriteSettings(folder + "/new.non");
                  return std::string();
              }),
              "");
    EXPECT_EQ(ReadFile(folder + "/shared.non"), kOtherSettings);
    EXPECT_EQ(Names(folder), std::set<std::string>{"shared.non"});
}

} // namespace
