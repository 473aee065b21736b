// SPDX-License-Identifier: MIT
// A plan changed on disk by another program after it was opened or saved here: the save asks
// before replacing it, and a no writes nothing.
#include "framework/Archive.h"
#include "framework/AtomicFile.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class ChangedOnDisk : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("plan.dai");
    ScriptedHost host;
    CFoliotagDoc doc{host};

    void SetUp() override
    {
        ScriptedHost other;
        CFoliotagDoc made(other);
        made.SetUpPages(4);
        made.OnSaveDocument(path);
        doc.OnOpenDocument(path);
        doc.m_pages[1]->m_comment = "ours";
        doc.SetModifiedFlag(true);
    }

    // Another program's save: a new file renamed over the plan, with its own comment.
    std::string SaveElsewhere(const std::string& comment)
    {
        ScriptedHost other;
        CFoliotagDoc theirs(other);
        theirs.OnOpenDocument(path);
        theirs.m_pages[2]->m_comment = comment;
        CArchive archive;
        theirs.Serialize(archive);
        WriteFileAtomically(path, archive.Buffer());
        return archive.Buffer();
    }
};

TEST_F(ChangedOnDisk, AnUnchangedFileIsSavedWithoutAQuestion)
{
    EXPECT_FALSE(doc.ChangedOnDisk());
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_TRUE(host.questions.empty());
    // Nor after its own save.
    doc.m_pages[1]->m_comment = "again";
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(ChangedOnDisk, NoKeepsTheOtherProgramsFileAndTheFlag)
{
    const std::string theirs = SaveElsewhere("theirs");
    EXPECT_TRUE(doc.ChangedOnDisk());
    host.answers = {false};
    EXPECT_FALSE(doc.OnSaveDocument(path));
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0], ChangedOnDiskQuestion(path));
    EXPECT_NE(host.questions[0].find(path), std::string::npos);
    EXPECT_EQ(ReadFile(path), theirs);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ChangedOnDisk, YesReplacesItAndTheNextSaveDoesNotAskAgain)
{
    SaveElsewhere("theirs");
    host.answers = {true};
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(host.questions.size(), 1u);
    EXPECT_FALSE(doc.IsModified());
    CFoliotagDoc reread(host);
    reread.OnOpenDocument(path);
    EXPECT_EQ(reread.m_pages[1]->m_comment, "ours");
    EXPECT_FALSE(doc.ChangedOnDisk());
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(host.questions.size(), 1u);
}

TEST_F(ChangedOnDisk, AChangeInPlaceIsNoticedToo)
{
    // Same file, other bytes: a program that writes in place, or a copy over it.
    const std::string before = ReadFile(path);
    {
        FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fputs("\x03"
                   "2.0",
                   file);
        std::fclose(file);
    }
    EXPECT_TRUE(doc.ChangedOnDisk());
    EXPECT_FALSE(doc.OnSaveDocument(path)); // no answer queued: no
    EXPECT_NE(ReadFile(path), before);
    EXPECT_EQ(ReadFile(path).substr(0, 4), "\x03"
                                           "2.0");
}

TEST_F(ChangedOnDisk, SavingUnderAnotherNameOrOverADeletedFileDoesNotAsk)
{
    SaveElsewhere("theirs");
    EXPECT_TRUE(doc.OnSaveDocument(dir.File("copy.dai")));
    EXPECT_TRUE(host.questions.empty());

    CFoliotagDoc second(host);
    second.OnOpenDocument(path);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_TRUE(second.OnSaveDocument(path));
    EXPECT_TRUE(host.questions.empty());
}

} // namespace
