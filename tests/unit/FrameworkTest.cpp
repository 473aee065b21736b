// SPDX-License-Identifier: MIT
#include "framework/CDocument.h"
#include "framework/Cp932.h"
#include "framework/Dialog.h"
#include "framework/MulDiv.h"
#include "framework/ParallelFor.h"
#include "framework/PrivateProfile.h"
#include "framework/ScriptedHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    // The exact quotients are -68.06, -58.33 and -43.75, so truncation would pass the first two
    // and fail the third with -43.
    EXPECT_EQ(MulDiv(140, -350, 720), -68);
    EXPECT_EQ(MulDiv(120, -350, 720), -58);
    EXPECT_EQ(MulDiv(90, -350, 720), -44);
    EXPECT_EQ(MulDiv(90, 350, 720), 44);
    EXPECT_EQ(MulDiv(1, 1, 2), 1);
    EXPECT_EQ(MulDiv(-1, 1, 2), -1);
    // A zero divisor gives -1 instead of a trap. The line above has -1 as a true result, so
    // callers can't tell the two apart by value.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    // The product needs more than 32 bits although the quotient fits, so the multiplication has to
    // be done in a wider type.
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
    // Here the quotient itself, 4294967294, does not fit an int, and that is also answered with
    // -1.
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 2, 1), -1);
}

TEST(Cp932, ConvertsBothWaysAndCutsOnCharacterBoundaries)
{
    // Each full-width letter and each katakana takes two bytes in CP932, the plain space between
    // them one.
    EXPECT_EQ(*Utf8ToCp932("ＭＳ ゴシック"), "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
    EXPECT_EQ(*Cp932ToUtf8("\x95\x5C\x31"), "表1");
    // The emoji has no CP932 code and the byte FF never occurs in UTF-8; both give no result
    // rather than a replacement character.
    EXPECT_FALSE(Utf8ToCp932("😀"));
    EXPECT_FALSE(Utf8ToCp932("\xFF"));
    // Two bytes would end between 82 and 60, the halves of one character, so the cut falls back to
    // the single byte before it.
    EXPECT_EQ(CutCp932("a\x82\x60", 2), "a");
    // The limit counts CP932 bytes, not UTF-8 ones: a is 1 and あ is 2, and い would make 5, past
    // the limit of 4. The result is UTF-8 again.
    EXPECT_EQ(CutUtf8ToCp932Bytes("aあい", 4), "aあ");
    // Bytes that are not valid UTF-8 are read as CP932, where 83 56 is シ.
    EXPECT_EQ(DisplayText("Adobe\x83\x56"), "Adobeシ");
}

TEST(PrivateProfile, ReadsWithoutCaseAndWritesInPlace)
{
    TempDir dir;
    const std::string path = dir.File("a.ini");
    // The sample mixes what a reader must cope with: a comment, another section first, a name in
    // capitals, spaces round a key and its value, a quoted value and a blank line between
    // sections.
    WriteFile(path, "; note\r\n[Other]\r\nkeep=1\r\n[POSITION]\r\n  mode = -1 \r\nY=\"12\"\r\n\r\n[font]\r\nx=y\r\n");
    EXPECT_EQ(GetPrivateProfileInt("position", "MODE", 0, path), -1);
    EXPECT_EQ(GetPrivateProfileString("Position", "y", "d", 256, path), "12");
    EXPECT_EQ(GetPrivateProfileString("position", "none", "d", 256, path), "d");
    // The size counts the terminator as the Windows function does, so 2 leaves room for one
    // character of 12.
    EXPECT_EQ(GetPrivateProfileString("position", "Y", "", 2, path), "1");
    // A value that is present but not a number gives the default, not 0.
    EXPECT_EQ(GetPrivateProfileInt("font", "x", 7, path), 7);

    // A replaced line is written afresh, so its indent and the spaces round the equals sign go and
    // the key takes the caller's spelling. LX, a new key, goes after the last filled line of its
    // section, before the blank line, and an unknown section goes to the end of the file.
    ASSERT_TRUE(WritePrivateProfileString("position", "MODE", "1", path));
    ASSERT_TRUE(WritePrivateProfileString("position", "LX", "2", path));
    ASSERT_TRUE(WritePrivateProfileString("new", "k", "v", path));
    EXPECT_EQ(ReadFile(path),
              "; note\r\n[Other]\r\nkeep=1\r\n[POSITION]\r\nMODE=1\r\nY=\"12\"\r\nLX=2\r\n\r\n[font]\r\nx=y\r\n"
              "[new]\r\nk=v\r\n");
}

TEST(PrivateProfile, CrLfCrAndLfEachEndALine)
{
    TempDir dir;
    const std::string path = dir.File("a.non");
    for (const char* eol : {"\r\n", "\r", "\n"}) {
        const std::string e = eol;
        WriteFile(path, "[position]" + e + "MODE=-1" + e + "Y=12.5" + e + "[font]" + e + "lfHeight=-27" + e);
        // PrintToString shows the line end as an escape, so a failure names the variant instead of
        // printing a bare CR.
        EXPECT_EQ(GetPrivateProfileInt("position", "MODE", 0, path), -1) << testing::PrintToString(e);
        EXPECT_EQ(GetPrivateProfileString("position", "Y", "d", 256, path), "12.5") << testing::PrintToString(e);
        EXPECT_EQ(GetPrivateProfileInt("font", "lfHeight", 0, path), -27) << testing::PrintToString(e);

        // A write keeps the file's own line ends, in place and for what it adds.
        ASSERT_TRUE(WritePrivateProfileString("position", "Y", "3", path));
        ASSERT_TRUE(WritePrivateProfileString("font", "Border", "9", path));
        ASSERT_TRUE(WritePrivateProfileString("new", "k", "v", path));
        EXPECT_EQ(ReadFile(path), "[position]" + e + "MODE=-1" + e + "Y=3" + e + "[font]" + e + "lfHeight=-27" + e +
                                      "Border=9" + e + "[new]" + e + "k=v" + e)
            << testing::PrintToString(e);
    }
    // The last line may have no line end; a mixed file splits at each of them.
    WriteFile(path, "[s]\ra=1\nb=2\r\nc=3");
    EXPECT_EQ(GetPrivateProfileInt("s", "a", 0, path), 1);
    EXPECT_EQ(GetPrivateProfileInt("s", "b", 0, path), 2);
    EXPECT_EQ(GetPrivateProfileInt("s", "c", 0, path), 3);
}

TEST(PrivateProfile, MissingFileGivesDefaultsAndWriteCreatesIt)
{
    TempDir dir;
    const std::string path = dir.File("new.non");
    EXPECT_EQ(GetPrivateProfileInt("s", "k", 42, path), 42);
    // An empty path is treated like a missing file.
    EXPECT_EQ(GetPrivateProfileInt("s", "k", 42, ""), 42);
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", path));
    // With no line ends to copy, a new file gets CR LF.
    EXPECT_EQ(ReadFile(path), "[s]\r\nk=v\r\n");
    // The file is created, but not the folder it should be in.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", dir.File("missing/folder.non")));
}

// A dialog with one edit control, number 7, bound to an unsigned that must lie in 4 to 999. The
// same exchange fills the control from value when it opens and reads it back on OK.
class NumberDlg : public CDialog {
public:
    NumberDlg() : CDialog({1, "t", 10, 10, {{ControlKind::Edit, 7, "", 0, 0, 1, 1, {}}}}) {}
    void DoDataExchange(CDataExchange& dx) override
    {
        // The exchange must come before the range check, which looks at value as just read from
        // the control.
        DDX_Text(dx, 7, value);
        DDV_MinMaxUInt(dx, value, 4, 999);
    }
    unsigned value = 36;
};

TEST(Dialog, ScriptedHostRetriesRefusedInputThroughTheExchange)
{
    ScriptedHost host;
    // Three answers to one dialog: 3 is a number but below 4, abc is no number, and 999 passes
    // because blanks are trimmed and the upper bound is included. Each refusal makes the host go
    // on to the next answer.
    host.dialogs = {{{{7, "3"}}, {}, {}, IDOK}, {{{7, "abc"}}, {}, {}, IDOK}, {{{7, " 999 "}}, {}, {}, IDOK}};
    NumberDlg dialog;
    EXPECT_EQ(host.DoModal(dialog), IDOK);
    EXPECT_EQ(dialog.value, 999u);
    // Refused answers belong to the same showing, so there is one record holding both messages in
    // the order they arose.
    ASSERT_EQ(host.records.size(), 1u);
    EXPECT_EQ(host.records[0].openingTexts.at(7), "36");
    EXPECT_EQ(host.records[0].validationMessages,
              (std::vector<std::string>{UIntRangeMessage(4, 999), ParseUIntMessage()}));
}

TEST(Dialog, FloatsShowInTheShortForm)
{
    EXPECT_EQ(FormatDialogFloat(87.0f), "87");
    EXPECT_EQ(FormatDialogFloat(12.5f), "12.5");
    EXPECT_EQ(FormatDialogFloat(-0.25f), "-0.25");
}

} // namespace

namespace {

// Keeps the arguments of the latest update, so a test can see who was told and with what. The hint
// starts at -1, which sets a view never updated apart from one given hint 0.
class CountingView : public CView {
public:
    void OnUpdate(CView* sender, long hint, void*) override
    {
        ++updates;
        lastSender = sender;
        lastHint = hint;
    }
    int updates = 0;
    CView* lastSender = nullptr;
    long lastHint = -1;
};

// Serialize does nothing, so saving and opening exercise only the document's own path, flag and
// notifications.
class EmptyDocument : public CDocument {
public:
    using CDocument::CDocument;
    void Serialize(CArchive&) override {}
};

TEST(Document, UpdateAllViewsSkipsTheSenderAndNewClearsPathAndFlag)
{
    ScriptedHost host;
    EmptyDocument doc(host);
    CountingView first, second;
    doc.AddView(&first);
    doc.AddView(&second);
    // Adding a view again changes nothing; otherwise it would be told twice of each update.
    doc.AddView(&first);
    EXPECT_EQ(doc.Views().size(), 2u);
    // A null sender excludes nobody, so both views count one. The next call skips first, which
    // leaves it at 1 and takes second to 2.
    doc.UpdateAllViews(nullptr);
    doc.UpdateAllViews(&first, 7);
    EXPECT_EQ(first.updates, 1);
    EXPECT_EQ(second.updates, 2);
    EXPECT_EQ(second.lastSender, &first);
    EXPECT_EQ(second.lastHint, 7);
    doc.RemoveView(&first);
    EXPECT_EQ(doc.Views().size(), 1u);

    EXPECT_EQ(doc.GetTitle(), "Untitled");
    doc.SetPathName("/plans/booklet.dai");
    EXPECT_EQ(doc.GetTitle(), "booklet.dai");
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetPathName(), "");
    EXPECT_FALSE(doc.IsModified());
}

TEST(Document, TheModifiedObserverHearsEachChangeOfTheFlagOnce)
{
    TempDir dir;
    ScriptedHost host;
    EmptyDocument doc(host);
    std::vector<bool> heard;
    doc.SetModifiedObserver([&](bool modified) { heard.push_back(modified); });
    doc.SetModifiedFlag(true);
    doc.SetModifiedFlag(true); // no change, nothing to tell
    // The save clears the flag, and it also makes the file that the open further down reads.
    EXPECT_TRUE(doc.OnSaveDocument(dir.File("plan.dai")));
    doc.SetModifiedFlag();
    doc.OnOpenDocument(dir.File("plan.dai"));
    doc.SetModifiedFlag();
    EXPECT_TRUE(doc.OnNewDocument());
    // In order: set, saved, set, opened, set, new. The repeated set is missing, and the flag is
    // cleared by three different routes that must all reach the observer.
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false, true, false}));
}

} // namespace

TEST(ParallelFor, DoesEveryPieceOnceAndHandsOnTheFirstFailureAfterAllThreadsStop)
{
    // The pairs include no pieces at all, more threads than pieces, and zero threads, which must
    // still do all the work.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{500}}) {
        for (const std::size_t threads : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{64}}) {
            std::vector<std::atomic<int>> done(count);
            // at() throws on an index outside the range, so a piece too many is caught as well as
            // one done twice or left out.
            ParallelFor(done.size(), threads, [&](std::size_t k) { ++done.at(k); });
            for (std::size_t k = 0; k < done.size(); ++k)
                ASSERT_EQ(done[k].load(), 1) << k << " of " << count << " on " << threads << " threads";
        }
    }
    std::atomic<int> running{0};
    std::atomic<int> started{0};
    try {
        ParallelFor(1000, 4, [&](std::size_t k) {
            ++started;
            ++running;
            // The failing piece takes itself off the count before it throws; otherwise running
            // could never get back to 0.
            if (k == 10) {
                --running;
                throw std::bad_alloc();
            }
            // The pause keeps other pieces at work while piece 10 fails. If the exception were
            // passed on before the threads were joined, the handler would find running above 0.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --running;
        });
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const std::bad_alloc&) {
        EXPECT_EQ(running.load(), 0) << "a piece was still running";
    }
    // After the failure, only the pieces already handed out were done.
    EXPECT_LT(started.load(), 1000);
}
