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
#include <QtTest>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The item of the plan's menu bar that a person would choose.
void Choose(RunningApp& running, int menu, const QString& item)
{
    // The menu is chosen by its position and the item by its full text, so the text passed in
    // needs the "&" and the dots as they stand in the menu.
    for (QAction* action : running.Frame().Menus(129)[static_cast<std::size_t>(menu)]->actions())
        if (action->text() == item) {
            // Dialogs opened by the item run before trigger returns, so their answers have to be
            // in the script before Choose is called.
            action->trigger();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no menu item %1").arg(item)));
}

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

// Two ways for a plan to get at files that are not where it says. Mappings belong to the user and
// leave the plan as it is, so it stays unmodified and saves the same bytes. Relinking writes new
// paths into the pages and marks the plan modified. Both tests queue the answers to the dialogs
// first and then choose the menu item.
class PathsTest : public QObject {
    Q_OBJECT
private slots:
    void ThePathMappingsDialogWritesTheFileAndTheOpenPlanFindsItsPaths()
    {
        TempDir dir;
        fs::create_directories(dir.File("jobs/Mag"));
        WriteFile(dir.File("jobs/Mag/P001.EPS"), BuildEps({}).bytes);
        PlanRecipe recipe = NewPlanRecipe(4);
        // The plan says "mag" and "p001.eps", the disk has "Mag" and "P001.EPS": the path is found
        // only if upper and lower case are treated alike, as Windows does.
        recipe.pages[1].first = "C:\\jobs\\mag\\p001.eps";
        // Kept to compare with the file after the plan has been saved again.
        const std::string stored = BuildPlan(recipe);
        const std::string plan = dir.File("windows.dai");
        WriteFile(plan, stored);
        const std::string file = UserPathMappingFile();
        // The mappings are stored per user and not in the temporary folder. One left from before
        // would resolve the path too early, so the file is removed here and again at the end.
        fs::remove(file);

        {
            // The braces around this part end the first application before a second one is started
            // on the same plan.
            RunningApp running;
            QVERIFY(running.Start({Text(plan)}));
            CFoliotagView& view = running.View();
            // Without a mapping the row shows the Windows path as stored, and its file is unknown.
            QCOMPARE(view.GetItemText(1, 3), QStringLiteral("C:\\jobs\\mag\\p001.eps"));
            QCOMPARE(view.GetItemText(1, 5), QStringLiteral("不明"));

            QString refusal;
            QString shownFile;
            QString system;
            const QString mapping = QStringLiteral("# ours\nC:\\jobs = ") + Text(dir.File("jobs"));
            // The two steps are nested. The first click on OK inside the first step opens the
            // refusal, which the second step closes; only then does that click return and the
            // first step go on.
            running.script
                .Then([&](QDialog& dialog) {
                    QCOMPARE(TemplateId(dialog), 150);
                    QCOMPARE(dialog.windowTitle(), QStringLiteral("パスの対応"));
                    shownFile = ControlText(dialog, CPathMappingDlg::kFileId);
                    system = ControlText(dialog, CPathMappingDlg::kSystemId);
                    // A line that is no mapping is named and the dialog stays, with what was typed.
                    SetControlText(dialog, CPathMappingDlg::kTextId, QStringLiteral("jobs = /srv"));
                    ClickButton(dialog, IDOK);
                    QVERIFY(dialog.isVisible());
                    QCOMPARE(ControlText(dialog, CPathMappingDlg::kTextId), QStringLiteral("jobs = /srv"));
                    // The comment line is part of the text and has to come through into the file.
                    SetControlText(dialog, CPathMappingDlg::kTextId, mapping);
                    ClickButton(dialog, IDOK);
                })
                .Then(CloseMessage(&refusal));
            Choose(running, 2, QStringLiteral("パスの対応(&W)..."));
            // No step is left, so the refusal really appeared; the second OK brought no further
            // message.
            QCOMPARE(running.script.Pending(), std::size_t{0});
            QVERIFY(running.script.Unexpected().isEmpty());
            QCOMPARE(shownFile, Text(file));
            QCOMPARE(system, QStringLiteral("なし"));
            // The message names the file, the line number and the left side that was refused, and
            // shows forms that are accepted.
            QCOMPARE(refusal, Text(file) + QStringLiteral(" の 1 行目: 「jobs」は Windows のドライブ・フォルダー・共有 "
                                                          "(C:\\、C:\\jobs、\\\\server\\share) ではありません\n"
                                                          "直すか、その行を消してください。"));
            // Stored as typed, with the missing line end added.
            QCOMPARE(Text(ReadFile(file)), mapping + "\n");

            // The open plan found its page at once; nothing of it changed, and it saves as it was read.
            QCOMPARE(view.GetItemText(1, 3), Text(dir.File("jobs/Mag/P001.EPS")));
            QCOMPARE(view.GetItemText(1, 5), QStringLiteral("グレイ"));
            QVERIFY(!running.Plan().Document().IsModified());
            // The row shows the path on this machine, yet the page still holds the Windows path;
            // otherwise the saved bytes would differ.
            QVERIFY(running.Plan().DoSave(Text(plan)));
            QCOMPARE(ReadFile(plan), stored);
        }
        // Opened again, the plan takes the mappings from the file.
        RunningApp again;
        // A new application has only the file to take the mapping from, so this shows that it is
        // read at the start.
        QVERIFY(again.Start({Text(plan)}));
        QCOMPARE(again.View().GetItemText(1, 3), Text(dir.File("jobs/Mag/P001.EPS")));
        fs::remove(file);
    }

    void RelinkFindsAMovedFileByNameAndSaysWhatItDid()
    {
        TempDir dir;
        fs::create_directories(dir.File("new/sub"));
        // The file lies one folder below the one that will be chosen, and its name is in capitals.
        // Finding it takes a search through subfolders that ignores case.
        WriteFile(dir.File("new/sub/P.EPS"), BuildEps({}).bytes);
        PlanRecipe recipe = NewPlanRecipe(4);
        recipe.pages[2].first = dir.File("old/p.eps");
        // No file of this name exists below the chosen folder, so the report gets one line of each
        // kind.
        recipe.pages[3].first = dir.File("old/gone.eps");
        const std::string plan = dir.File("moved.dai");
        WriteFile(plan, BuildPlan(recipe));

        RunningApp running;
        QVERIFY(running.Start({Text(plan)}));
        CFoliotagView& view = running.View();
        QCOMPARE(view.GetItemText(2, 5), QStringLiteral("不明"));
        QString report;
        running.script.Then(ChooseFolder(Text(dir.File("new")))).Then(CloseMessage(&report));
        Choose(running, 1, QStringLiteral("リンクの再設定(&R)..."));
        QCOMPARE(running.script.Pending(), std::size_t{0});
        // Pages are counted from 1 in the report: index 2 is page 3. All three paths go into one
        // arg call, so a "%" followed by a digit within a path is not taken for a placeholder.
        QCOMPARE(report, QStringLiteral("ページ 3: %1 → %2\nページ 4: gone.eps は %3 の下に見つかりません\n"
                                        "1 ページのリンクを再設定しました。")
                             .arg(Text(dir.File("old/p.eps")), Text(dir.File("new/sub/P.EPS")), Text(dir.File("new"))));
        QCOMPARE(view.GetItemText(2, 3), Text(dir.File("new/sub/P.EPS")));
        QCOMPARE(view.GetItemText(2, 5), QStringLiteral("グレイ"));
        QVERIFY(running.Plan().Document().IsModified());

        // With nothing missing but the page that is nowhere, a cancelled search changes nothing.
        running.script.Then(Reject());
        Choose(running, 1, QStringLiteral("リンクの再設定(&R)..."));
        // Had the cancelled search shown a report, it would be a dialog without a step and turn up
        // in Unexpected at the end.
        QCOMPARE(view.GetItemText(3, 3), Text(dir.File("old/gone.eps")));
        // Clears the last page whose file is missing. The command then asks for no folder and goes
        // straight to its message.
        running.Plan().Document().ClearRow(3);
        QString none;
        running.script.Then(CloseMessage(&none));
        Choose(running, 1, QStringLiteral("リンクの再設定(&R)..."));
        QCOMPARE(none, QStringLiteral("見つからない元ファイルはありません。"));
        QVERIFY(running.script.Unexpected().isEmpty());
    }
};

// Hands over a new object that nothing here deletes.
QObject* MakePathsTest()
{
    return new PathsTest;
}

#include "PathsTest.moc"
