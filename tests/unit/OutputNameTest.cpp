// SPDX-License-Identifier: MIT
// The folder and prefix of a run are names, not paths: the rule, and the run dialog refusing
// at OK what would write the pages anywhere but into the folder.
#include "numbering/OutputName.h"
#include "framework/ScriptedHost.h"
#include "numbering/DesktopRun.h"
#include "numbering/Forecast.h"
#include "numbering/RunDialogs.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Tests the rule for folder and prefix at three levels: the functions that judge a text, the run
// dialog that turns their verdict into a message on a field, and a whole run driven by scripted
// dialogs. The last shows that a refused text reaches neither the plan nor the disk.
TEST(OutputName, APrefixIsAPlainNameAndTheFolderIsNotEmpty)
{
    struct Case {
        std::string prefix;
        OutputNameFault fault;
    };
    // The s suffix keeps the NUL inside the text; a plain literal would end there and pass as "P".
    // Control characters are judged as characters, not bytes: 頁 holds the byte 0x81 in UTF-8 and
    // is accepted, while U+009B is refused.
    for (const Case& c :
         {Case{"P", OutputNameFault::None}, Case{"", OutputNameFault::None}, Case{"頁 ..", OutputNameFault::None},
          Case{"..", OutputNameFault::None}, Case{"a/b", OutputNameFault::SlashInPrefix},
          Case{"../x", OutputNameFault::SlashInPrefix}, Case{"/", OutputNameFault::SlashInPrefix},
          Case{"P\0x"s, OutputNameFault::ControlInPrefix}, Case{"P\n", OutputNameFault::ControlInPrefix},
          Case{"\x1b[2J", OutputNameFault::ControlInPrefix}, Case{"P\x7f", OutputNameFault::ControlInPrefix},
          Case{"P\xc2\x9b", OutputNameFault::ControlInPrefix}, // U+009B
          Case{"P\xc2\xa0", OutputNameFault::None}}) {         // U+00A0, a blank
        EXPECT_EQ(PrefixFault(c.prefix), c.fault) << c.prefix;
    }
    EXPECT_EQ(FolderFault(""), OutputNameFault::EmptyFolder);
    // System calls read a path up to its first NUL, so this text would silently name /out.
    EXPECT_EQ(FolderFault("/out\0/etc"s), OutputNameFault::NulInFolder);
    EXPECT_EQ(FolderFault("/"), OutputNameFault::None);
    EXPECT_EQ(FolderFault("/tmp/改行\nのある"), OutputNameFault::None); // a folder is a path, whatever its name
}

TEST(OutputName, TheRunDialogRefusesAtOkOnTheFieldAndTakesAFixedText)
{
    struct Case {
        std::string folder, prefix;
        int control;
        std::string message;
    };
    for (const Case& c :
         {Case{"", "P", CRunDlg::kFolderId, "出力先フォルダ名を入力してください。"},
          Case{"/out", "a/b", CRunDlg::kPrefixId, "ファイル名プレフィックスに「/」は使えません。"},
          Case{"/out", "P\0"s, CRunDlg::kPrefixId, "ファイル名プレフィックスに制御文字は使えません。"},
          Case{"/out", "P\n", CRunDlg::kPrefixId, "ファイル名プレフィックスに制御文字は使えません。"}}) {
        CRunDlg dialog;
        ControlTexts controls;
        controls.SetText(CRunDlg::kFolderId, c.folder);
        controls.SetText(CRunDlg::kPrefixId, c.prefix);
        const auto failure = dialog.OnOK(controls);
        ASSERT_TRUE(failure.has_value()) << c.prefix;
        EXPECT_EQ(failure->controlId, c.control);
        EXPECT_EQ(failure->message, c.message);
        // The dialog must say what the rule itself says about the text, so the two cannot drift
        // apart.
        EXPECT_EQ(failure->message,
                  OutputNameMessage(c.control == CRunDlg::kFolderId ? FolderFault(c.folder) : PrefixFault(c.prefix)));
    }
}

TEST(OutputName, ARefusedRunWritesNothingUntilTheTextsAreFixed)
{
    TempDir dir;
    const std::string out = dir.File("out");
    fs::create_directory(out);
    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetUpPages(4);
    const std::string source = dir.File("page.eps");
    WriteFile(source, BuildEps({}).bytes);
    doc.AssignPaths(0, {source});
    RefreshRows(doc);
    // Setting up the plan may have marked it modified; cleared here, the flag shows only what the
    // refused run does.
    doc.SetModifiedFlag(false);

    ScriptedHost::DialogScript empty, slash, fixed;
    empty.texts = {{CRunDlg::kFolderId, ""}, {CRunDlg::kPrefixId, "P"}};
    slash.texts = {{CRunDlg::kFolderId, out}, {CRunDlg::kPrefixId, "../P"}};
    // Gives only the prefix: the folder has to survive from the refused attempt in the same
    // dialog, since the page is later expected in out.
    fixed.texts = {{CRunDlg::kPrefixId, "P"}};
    host.dialogs = {empty, slash};
    RunNumbering(doc); // no script left after the refusals: cancelled
    // One record with two messages: a refusal keeps the dialog open instead of starting a new one.
    ASSERT_EQ(host.records.size(), 1u);
    EXPECT_EQ(host.records[0].validationMessages.size(), 2u);
    EXPECT_EQ(host.records[0].result, IDCANCEL);
    EXPECT_EQ(doc.m_outputFolder, "c:");
    EXPECT_EQ(doc.m_filePrefix, "P");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(fs::is_empty(out));
    // Where the prefix "../P" would have put the page: beside the output folder, not in it.
    EXPECT_FALSE(fs::exists(dir.File("P001.eps")));

    host.dialogs = {slash, fixed};
    RunNumbering(doc);
    EXPECT_EQ(host.records.back().validationMessages.size(), 1u);
    EXPECT_EQ(doc.m_filePrefix, "P");
    EXPECT_TRUE(fs::exists(out + "/P001.eps"));
    EXPECT_FALSE(fs::exists(dir.File("P001.eps")));
}

} // namespace
