// SPDX-License-Identifier: MIT
// ファイル → 検証: the folder asked for, starting at the plan's output folder, then every page's
// verdict listed with the counts above; cancelled at the folder, nothing is shown.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/MessageListDialog.h"
#include "app/OpenPlan.h"
#include "numbering/Run.h"
#include "plan/CFoliotagDoc.h"
#include "support/TempDir.h"
#include "ui/CommandIds.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

// Drives the verify command through the application window, with dialog handlers queued in the
// order the dialogs are to open. The first test makes outputs by calling the run functions
// directly, spoils two of them on disk, then has one handler answer the folder dialog and the next
// copy the result table into local lists. Those lists are compared after the command returns. The
// second test rejects the folder dialog and counts the dialogs seen. Handlers have to be queued
// before the command is sent, since the dialogs open while it is being carried out.
class VerifyTest : public QObject {
    Q_OBJECT
private slots:
    // Four of the plan's eight pages get files. One output goes missing, one loses its number and
    // two stay good, so the counts expected in the heading add up as 2 + 1 + 1 = 4; the rows
    // without a file do not enter the total.
    void ListsTheVerdictOfEveryPage()
    {
        TempDir work;
        const std::string out = work.File("out");
        QDir().mkpath(QString::fromStdString(out));
        const QStringList pages = WritePages(work.Path(), 4, "scan");
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagDoc& doc = running.Plan().Document();
        std::vector<std::string> files;
        for (const QString& page : pages)
            files.push_back(page.toStdString());
        doc.AssignPaths(0, files);
        doc.m_outputFolder = out;
        PrepareRun(doc);
        NumberPages(doc, 2, [](int, const PageOutcome&) {});
        // Page 2's output gone, page 3's replaced by its source.
        std::filesystem::remove(OutputPath(doc, 1));
        // Indexes count from 0, so files[2] and OutputPath(doc, 2) both belong to page 3.
        // Overwriting must be allowed, because the run has left a file there and copy_file would
        // otherwise fail.
        std::filesystem::copy_file(files[2], OutputPath(doc, 2), std::filesystem::copy_options::overwrite_existing);

        QString startedAt, title, heading;
        QStringList texts, outputs, pagesShown, reasons, shownOnlyTrouble;
        bool verdictsWhole = true;
        // A failed QVERIFY or QCOMPARE in a handler returns from that lambda, not from the test,
        // so what the dialogs show is carried out through the captured locals and checked again
        // below.
        running.script
            .Then([&](QDialog& dialog) {
                auto* chooser = qobject_cast<QFileDialog*>(&dialog);
                QVERIFY(chooser);
                startedAt = chooser->directory().absolutePath();
                ChooseFolder(QString::fromStdString(out))(dialog);
            })
            .Then([&](QDialog& dialog) {
                auto* list = qobject_cast<MessageListDialog*>(&dialog);
                QVERIFY(list);
                title = list->windowTitle();
                heading = list->findChild<QLabel*>(QStringLiteral("messageCount"))->text();
                const QTableWidget& table = list->Table();
                QCOMPARE(table.horizontalHeaderItem(2)->text(), QStringLiteral("判定"));
                QCOMPARE(table.horizontalHeaderItem(3)->text(), QStringLiteral("理由"));
                for (int row = 0; row < table.rowCount(); ++row) {
                    pagesShown << table.item(row, 0)->text();
                    outputs << table.item(row, 1)->text();
                    texts << table.item(row, 2)->text();
                    reasons << table.item(row, 3)->text();
                    // Accumulated over the rows: one verdict wider than its column turns the flag
                    // false for good.
                    verdictsWhole = verdictsWhole && table.columnWidth(2) >= table.fontMetrics().horizontalAdvance(
                                                                                 table.item(row, 2)->text());
                }
                // The filter leaves the pages that are not ok.
                auto* only = list->findChild<QCheckBox*>(QStringLiteral("onlyTrouble"));
                QVERIFY(only);
                only->setChecked(true);
                for (int row = 0; row < table.rowCount(); ++row)
                    if (list->Shown(row))
                        shownOnlyTrouble << table.item(row, 0)->text();
                only->setChecked(false);
                // Row 3 holds page 4, a good page that the filter had hidden, so this shows that
                // clearing the box brings rows back.
                QVERIFY(list->Shown(3));
                dialog.accept();
            });
        running.Command(ID_VERIFY);
        QVERIFY(running.script.Unexpected().isEmpty());
        QCOMPARE(running.script.Pending(), std::size_t{0});
        // Canonical paths are compared so that a symbolic link in the temporary folder's path does
        // not make the same folder look different.
        QCOMPARE(QFileInfo(startedAt).canonicalFilePath(), QFileInfo(QString::fromStdString(out)).canonicalFilePath());
        QCOMPARE(title, QStringLiteral("検証"));
        QVERIFY2(heading.endsWith(QStringLiteral("4 ページ中 正常 2、出力なし 1、ノンブルなし 1、古い出力 0、破損 0、"
                                                 "検証不可 0、別ページの出力 0、リンク 0")),
                 qPrintable(heading));
        // The pages that are not ok first, the verdict's word whole, the reason in its own column.
        QCOMPARE(pagesShown, (QStringList{"2", "3", "1", "4"}));
        QCOMPARE(texts, (QStringList{QStringLiteral("出力なし"), QStringLiteral("ノンブルなし"), QStringLiteral("正常"),
                                     QStringLiteral("正常")}));
        QVERIFY(verdictsWhole);
        // Indexing is in range here: each row adds one entry to every list, and the comparison of
        // pagesShown above ends the test unless there were exactly four rows.
        QVERIFY2(reasons[0].startsWith(QStringLiteral("出力フォルダにありません")), qPrintable(reasons[0]));
        QVERIFY2(reasons[1].startsWith(QStringLiteral("ノンブル 3 が入っていません")), qPrintable(reasons[1]));
        QCOMPARE(reasons[2], QStringLiteral("実行で書かれる内容と同じです。"));
        QCOMPARE(shownOnlyTrouble, (QStringList{"2", "3"}));
        QCOMPARE(outputs[0], QString::fromStdString(OutputPath(doc, 1)));
        // Nothing was written.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(OutputPath(doc, 1))));
    }

    void CancelledAtTheFolderShowsNothing()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        // Counted from here, so that dialogs already seen while the plan was being set up do not
        // matter.
        const auto before = running.script.Seen().size();
        running.script.Then(Reject());
        running.Command(ID_VERIFY);
        QVERIFY(running.script.Unexpected().isEmpty());
        QCOMPARE(running.script.Pending(), std::size_t{0});
        QCOMPARE(running.script.Seen().size(), before + 1); // the folder dialog only
    }
};

QObject* MakeVerifyTest()
{
    return new VerifyTest;
}

#include "VerifyTest.moc"
