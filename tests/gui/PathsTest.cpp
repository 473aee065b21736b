// SPDX-License-Identifier: MIT
// Plans whose files are elsewhere, from the menus: 設定 → パスの対応… writes the user's mappings and
// the open plan finds its Windows paths at once; 編集 → リンクの再設定… finds moved files by name.
#include "GuiSupport.h"
#include "GuiTests.h"

#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/OpenPlan.h"
#include "framework/Dialog.h"
#include "plan/CFoliotagDoc.h"
#include "settings/PathMappingDialog.h"
#include "settings/PathMappingFile.h"
#include "support/EpsBuilder.h"
#include "support/PlanBuilder.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The item of the plan's menu bar that a person would choose.
void Choose(RunningApp& running, int menu, const QString& item)
{
    // The menu is a position counted from 0: here 1 is 編集 and 2 is 設定. The text has to match
    // exactly, with its mnemonic such as (&W) and the dots.
    for (QAction* action : running.Frame().Menus(129)[static_cast<std::size_t>(menu)]->actions())
        if (action->text() == item) {
            // Returns only when the command is done, its modal dialogs included, so the answers
            // must be in the script before Choose is called.
            action->trigger();
            return;
        }
    // Reached only when no item matched. It records the failure and leaves this function; the
    // calling test goes on to its next line.
    QFAIL(qPrintable(QStringLiteral("no menu item %1").arg(item)));
}

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

// Each test writes a plan with paths that lead nowhere as they stand, queues the answers to the
// dialogs, opens the plan and reads the result from the view. Rows count from 0 and messages from
// 1, so row 2 is ページ 3. Mappings leave the plan as it is, while relinking changes it.
class PathsTest : public QObject {
    Q_OBJECT
private slots:
    void APlanFromWindowsOffersItsMappingsAndTheTableWritesThem()
    {
        TempDir dir;
        fs::create_directories(dir.File("jobs/Mag"));
        // The folder and file differ in case from the plan's mag\p001.eps, so the page is found
        // only if the lookup ignores case.
        WriteFile(dir.File("jobs/Mag/P001.EPS"), BuildEps({}).bytes);
        PlanRecipe recipe = NewPlanRecipe(4);
        recipe.pages[1].first = "C:\\jobs\\mag\\p001.eps";
        // This share is never given a folder, so it remains the unmapped prefix in every later
        // step.
        recipe.pages[2].first = "\\\\nas\\prepress\\p002.eps";
        // Kept to compare byte for byte with the plan after it is saved.
        const std::string stored = BuildPlan(recipe);
        const std::string plan = dir.File("windows.dai");
        WriteFile(plan, stored);
        // The mapping file outlives a running program and is shared by the tests of one run, so it
        // is removed before and after. Removing a file that does not exist is no error.
        const std::string file = UserPathMappingFile();
        fs::remove(file);
        const QString jobs = Text(dir.File("jobs"));

        {
            // The block closes this program before the second one opens the same plan, so what the
            // second knows of the mappings has to come from the file.
            RunningApp running;
            // Opening says once which prefixes have no folder, and offers the table.
            QString question;
            // The steps fill these while Start runs; they are compared afterwards, when the
            // dialogs are gone.
            QString refusal;
            QString shownFile;
            QString system;
            QStringList firstRows;
            // The order is that of the dialogs' appearance: the question, the table, then the two
            // dialogs the table itself causes. The first OK takes CloseMessage and the browse
            // button takes ChooseFolder, both while the table's step is still running.
            running.script.Then(AnswerYes(&question))
                .Then([&](QDialog& dialog) {
                    QCOMPARE(TemplateId(dialog), 150);
                    QCOMPARE(dialog.windowTitle(), QStringLiteral("パスの対応"));
                    // The controls of a row have the row number added to the id of the first row.
                    // Three rows are read: the two unmapped prefixes and one that must be blank.
                    for (int row = 0; row < 3; ++row)
                        firstRows << ControlText(dialog, CPathMappingDlg::kPrefixId + row)
                                  << ControlText(dialog, CPathMappingDlg::kFolderId + row);
                    shownFile = ControlText(dialog, CPathMappingDlg::kFileId);
                    system = ControlText(dialog, CPathMappingDlg::kSystemId);
                    // A row that is no mapping is named and the dialog stays, with what was typed.
                    SetControlText(dialog, CPathMappingDlg::kPrefixId, QStringLiteral("jobs"));
                    SetControlText(dialog, CPathMappingDlg::kFolderId, QStringLiteral("/srv"));
                    // The click returns after the refusal has been shown and closed, so the next
                    // lines see the table as the user would find it.
                    ClickButton(dialog, IDOK);
                    QVERIFY(dialog.isVisible());
                    QCOMPARE(ControlText(dialog, CPathMappingDlg::kPrefixId), QStringLiteral("jobs"));
                    SetControlText(dialog, CPathMappingDlg::kPrefixId, QStringLiteral("C:\\jobs"));
                    // 参照… puts the chosen folder into the row.
                    ClickButton(dialog, CPathMappingDlg::kBrowseId);
                    QCOMPARE(ControlText(dialog, CPathMappingDlg::kFolderId), jobs);
                    ClickButton(dialog, IDOK);
                })
                .Then(CloseMessage(&refusal))
                .Then(ChooseFolder(jobs));
            QVERIFY(running.Start({Text(plan)}));
            QCOMPARE(running.script.Pending(), std::size_t{0});
            QVERIFY(running.script.Unexpected().isEmpty());
            // A drive path is summed up by its drive and a network path by server and share:
            // C:\jobs\mag\p001.eps gives C:\, and \\nas\prepress\p002.eps gives \\nas\prepress.
            QVERIFY2(question.contains(QStringLiteral("C:\\、\\\\nas\\prepress")), qPrintable(question));
            QCOMPARE(firstRows, (QStringList{QStringLiteral("C:\\"), QString(), QStringLiteral("\\\\nas\\prepress"),
                                             QString(), QString(), QString()}));
            QCOMPARE(shownFile, Text(file));
            QCOMPARE(system, QStringLiteral("なし"));
            QCOMPARE(refusal, QStringLiteral("1 行目: 「jobs」は Windows のドライブ・フォルダー・共有 "
                                             "(C:\\、C:\\jobs、\\\\server\\share) ではありません\n"
                                             "直すか、その行を空にしてください。"));
            // The same file as `foliotag paths add` writes; the row without a folder is left out.
            QCOMPARE(Text(ReadFile(file)), QStringLiteral("C:\\jobs=") + jobs + "\n");

            // The open plan found its page at once; nothing of it changed, and it saves as it was read.
            CFoliotagView& view = running.View();
            // C:\jobs becomes the chosen folder and the rest, mag\p001.eps, is shown in the
            // spelling found on disk, Mag/P001.EPS.
            QCOMPARE(view.GetItemText(1, 3), Text(dir.File("jobs/Mag/P001.EPS")));
            // Column 5 holds the colour, which is known only once the file itself has been read.
            QCOMPARE(view.GetItemText(1, 5), QStringLiteral("グレイ"));
            QVERIFY(!running.Plan().Document().IsModified());
            QVERIFY(running.Plan().DoSave(Text(plan)));
            // Equal bytes mean the plan still stores the Windows path; the place found through the
            // mapping is for this machine only.
            QCOMPARE(ReadFile(plan), stored);

            // From the menu the table starts with what is still unmapped, then the file's mapping.
            QStringList rows;
            // Cancelled after reading the rows, so the mapping file stays as it was for the second
            // program.
            running.script.Then([&](QDialog& dialog) {
                for (int row = 0; row < 2; ++row)
                    rows << ControlText(dialog, CPathMappingDlg::kPrefixId + row)
                         << ControlText(dialog, CPathMappingDlg::kFolderId + row);
                ClickButton(dialog, IDCANCEL);
            });
            Choose(running, 2, QStringLiteral("パスの対応(&W)..."));
            QCOMPARE(rows,
                     (QStringList{QStringLiteral("\\\\nas\\prepress"), QString(), QStringLiteral("C:\\jobs"), jobs}));
        }
        // Opened again, the plan takes the mappings from the file, and asks only of the prefix still unmapped.
        RunningApp again;
        QString asked;
        // No leaves the table closed, so this one step is enough.
        again.script.Then([&](QDialog& box) {
            asked = MessageText(box);
            static_cast<QMessageBox&>(box).button(QMessageBox::No)->click();
        });
        QVERIFY(again.Start({Text(plan)}));
        QVERIFY2(asked.contains(QStringLiteral("：\\\\nas\\prepress\n")), qPrintable(asked));
        QCOMPARE(again.View().GetItemText(1, 3), Text(dir.File("jobs/Mag/P001.EPS")));
        QVERIFY(again.script.Unexpected().isEmpty());
        fs::remove(file);
    }

    void APlanWithMissingFilesSaysHowManyOnce()
    {
        TempDir dir;
        PlanRecipe recipe = NewPlanRecipe(6);
        // Three of the six pages get paths to files never created. The others have no path and
        // must not be counted, hence 3 ページ in the message.
        for (int page : {1, 3, 4})
            recipe.pages[static_cast<std::size_t>(page)].first = dir.File("gone" + std::to_string(page) + ".eps");
        const std::string plan = dir.File("gone.dai");
        WriteFile(plan, BuildPlan(recipe));
        RunningApp running;
        QString told;
        running.script.Then(CloseMessage(&told));
        QVERIFY(running.Start({Text(plan)}));
        QVERIFY2(told.startsWith(QStringLiteral("3 ページの元ファイルが見つかりません。")), qPrintable(told));
        QVERIFY(told.contains(QStringLiteral("リンクの再設定")));
        // Brought forward again, it says nothing more.
        QVERIFY(running.app->OpenDocumentFile(Text(plan)));
        // The script had a single answer, so a second message on reopening would be recorded here
        // as unexpected.
        QVERIFY(running.script.Unexpected().isEmpty());
    }

    void RelinkFindsAMovedFileByNameAndSaysWhatItDid()
    {
        TempDir dir;
        fs::create_directories(dir.File("new/sub"));
        // One folder deeper than the one chosen later, and in other case than p.eps: the search
        // has to go into subfolders and ignore case.
        WriteFile(dir.File("new/sub/P.EPS"), BuildEps({}).bytes);
        PlanRecipe recipe = NewPlanRecipe(4);
        // Nothing creates the folder old, so both pages start as missing. P.EPS can be found under
        // new, gone.eps nowhere.
        recipe.pages[2].first = dir.File("old/p.eps");
        recipe.pages[3].first = dir.File("old/gone.eps");
        const std::string plan = dir.File("moved.dai");
        WriteFile(plan, BuildPlan(recipe));

        RunningApp running;
        QString opened;
        running.script.Then(CloseMessage(&opened));
        QVERIFY(running.Start({Text(plan)}));
        QVERIFY2(opened.startsWith(QStringLiteral("2 ページの元ファイルが見つかりません。")), qPrintable(opened));
        CFoliotagView& view = running.View();
        QCOMPARE(view.GetItemText(2, 5), QStringLiteral("不明"));
        QString report;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The icon has to be read while the box is open, so the steps below note it before they
        // close the box.
        const auto noteIcon = [&icon](QDialog& dialog) { icon = static_cast<QMessageBox&>(dialog).icon(); };
        running.script.Then(ChooseFolder(Text(dir.File("new")))).Then([&](QDialog& dialog) {
            noteIcon(dialog);
            // CloseMessage makes a step, which is called at once on this dialog; that lets one
            // step both note the icon and close the box.
            CloseMessage (&report)(dialog);
        });
        Choose(running, 1, QStringLiteral("リンクの再設定(&R)..."));
        // A page still not found: the warning's icon.
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(running.script.Pending(), std::size_t{0});
        // All three paths go into one call of arg, which replaces the markers in a single pass; a
        // % in a path is not taken for another marker.
        QCOMPARE(report, QStringLiteral("ページ 3: %1 → %2\nページ 4: gone.eps は %3 の下に見つかりません\n"
                                        "1 ページのリンクを再設定しました。")
                             .arg(Text(dir.File("old/p.eps")), Text(dir.File("new/sub/P.EPS")), Text(dir.File("new"))));
        QCOMPARE(view.GetItemText(2, 3), Text(dir.File("new/sub/P.EPS")));
        QCOMPARE(view.GetItemText(2, 5), QStringLiteral("グレイ"));
        // Unlike a mapping, a new link is stored in the plan, so the plan now needs saving.
        QVERIFY(running.Plan().Document().IsModified());

        // With nothing missing but the page that is nowhere, a cancelled search changes nothing.
        running.script.Then(Reject());
        Choose(running, 1, QStringLiteral("リンクの再設定(&R)..."));
        QCOMPARE(view.GetItemText(3, 3), Text(dir.File("old/gone.eps")));
        // Clears the last page with a missing file. The command then has nothing to search for and
        // goes straight to its message, with no folder dialog, as the single step shows.
        running.Plan().Document().ClearRow(3);
        QString none;
        running.script.Then([&](QDialog& dialog) {
            noteIcon(dialog);
            CloseMessage (&none)(dialog);
        });
        Choose(running, 1, QStringLiteral("リンクの再設定(&R)..."));
        QCOMPARE(none, QStringLiteral("見つからない元ファイルはありません。"));
        QCOMPARE(icon, QMessageBox::Information);

        // Every missing page found: the information icon.
        fs::create_directories(dir.File("later"));
        WriteFile(dir.File("later/P.EPS"), BuildEps({}).bytes);
        // Row 1 gets the old path and is the only missing page again; row 2 keeps the link found
        // earlier under new/sub.
        running.Plan().Document().AssignPaths(1, {dir.File("old/p.eps")});
        QString all;
        running.script.Then(ChooseFolder(Text(dir.File("later")))).Then([&](QDialog& dialog) {
            noteIcon(dialog);
            CloseMessage (&all)(dialog);
        });
        Choose(running, 1, QStringLiteral("リンクの再設定(&R)..."));
        // Only the end is compared, since the report first names the page that was linked.
        QVERIFY2(all.endsWith(QStringLiteral("1 ページのリンクを再設定しました。")), qPrintable(all));
        QCOMPARE(icon, QMessageBox::Information);
        QVERIFY(running.script.Unexpected().isEmpty());
    }
};

QObject* MakePathsTest()
{
    return new PathsTest;
}

#include "PathsTest.moc"
