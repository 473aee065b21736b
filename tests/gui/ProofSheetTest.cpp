// SPDX-License-Identifier: MIT
// ファイル → 校正紙: the options chosen, the PDF named in a save dialog, the sheets written by the
// same code as the command line; cancelled at either dialog, nothing is written.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/OpenPlan.h"
#include "plan/CFoliotagDoc.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "ui/CommandIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTest>

// PATH for as long as the object lives.
class PathFor {
public:
    // The initialiser reads the old value before the body replaces it.
    explicit PathFor(const std::string& path) : m_kept(qgetenv("PATH"))
    {
        qputenv("PATH", QByteArray::fromStdString(path));
    }
    // Runs also when a failed check leaves the test early, so later tests get their PATH back.
    ~PathFor() { qputenv("PATH", m_kept); }
    // A copy would put the old value back a second time, at the end of its own life.
    PathFor(const PathFor&) = delete;
    PathFor& operator=(const PathFor&) = delete;

private:
    QByteArray m_kept;
};

// The command shows the options, then the save dialog, then the summary; each test queues answers
// for as many of these as it should reach. The PDF is read back with pdfinfo and pdftotext, so the
// checks rest on the finished file and not on the program's own account.
class ProofSheetTest : public QObject {
    Q_OBJECT
private slots:
    void WritesTheChosenProofToTheChosenFile()
    {
        TempDir work;
        QDir().mkpath(QString::fromStdString(work.File("scans")));
        const QStringList pages = WritePages(work.File("scans"), 3, "scan");
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        std::vector<std::string> files;
        for (const QString& page : pages)
            files.push_back(page.toStdString());
        // scan01 to scan03 go to rows 1 to 3, so the sheet has pages with and without a file.
        running.Plan().Document().AssignPaths(1, files);
        const QString pdf = QString::fromStdString(work.File("booklet.pdf"));

        QStringList offered;
        running.script
            .Then([&](QDialog& dialog) {
                // Found by object name and type; a null pointer if either differs, which is why
                // all are checked before use.
                auto* binding = dialog.findChild<QComboBox*>(QStringLiteral("binding"));
                auto* paper = dialog.findChild<QComboBox*>(QStringLiteral("paper"));
                QVERIFY(binding && paper && dialog.findChild<QCheckBox*>(QStringLiteral("zoomNumbers")));
                for (int i = 0; i < binding->count(); ++i)
                    offered << binding->itemText(i);
                // The plan's binding is offered first.
                QCOMPARE(binding->currentIndex(), 0);
                // Both choices move away from the first entry, so 左綴じ and A3 in the PDF show that
                // the dialog's values were used and not the defaults.
                binding->setCurrentIndex(1);
                paper->setCurrentIndex(1);
                dialog.accept();
            })
            .Then(ChooseFiles({pdf}))
            .Then(CloseSummary());
        // Runs all three dialogs before it returns, so the PDF is complete when the checks begin.
        running.Command(ID_PROOF_SHEET);
        QVERIFY(running.script.Unexpected().isEmpty());
        QCOMPARE(offered, (QStringList{QStringLiteral("右綴じ"), QStringLiteral("左綴じ")}));
        QVERIFY(QFileInfo::exists(pdf));

        const ProgramOutcome info = RunProgram("/usr/bin/pdfinfo", {pdf.toStdString()}, work.Path());
        QVERIFY2(info.out.find("Pages:           1\n") != std::string::npos, info.out.c_str()); // A3: 8 spreads
        QVERIFY2(info.out.find("(A3)") != std::string::npos, info.out.c_str());
        // The dash makes pdftotext write to standard output, where the outcome picks it up.
        const ProgramOutcome text = RunProgram("/usr/bin/pdftotext", {pdf.toStdString(), "-"}, work.Path());
        QVERIFY2(text.out.find("左綴じ") != std::string::npos, text.out.c_str());
        QVERIFY2(text.out.find("ノンブル 4") != std::string::npos, text.out.c_str());
        QVERIFY2(text.out.find("scan03.eps") != std::string::npos, text.out.c_str());
    }

    void WithoutGhostscriptTheMessageAndTheSheetSaySo()
    {
        TempDir work;
        QDir().mkpath(QString::fromStdString(work.File("scans")));
        const QStringList pages = WritePages(work.File("scans"), 1, "scan");
        // Drawn only by PostScript: Ghostscript is the one way to see it.
        const std::string drawn = work.File("scans/drawn.eps");
        // A rectangle painted by a PostScript operator, with no picture data or preview that could
        // be shown in its place.
        WriteFile(drawn, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 140\n0 0 100 140 rectfill\nshowpage\n");
        QDir().mkpath(QString::fromStdString(work.File("empty")));
        // The program looks for it on PATH when the command starts; the test's own empty folder.
        const PathFor path(work.File("empty"));
        // Created after the changed PATH and destroyed before it is restored, so the program never
        // sees the real one.
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(4));
        // The scanned page comes first and the drawn one second; only the latter needs
        // Ghostscript, so the summary speaks of 1 ページ.
        running.Plan().Document().AssignPaths(0, {pages.front().toStdString(), drawn});
        const QString pdf = QString::fromStdString(work.File("booklet.pdf"));
        QString summary;
        running.script.Then([](QDialog& dialog) { dialog.accept(); })
            .Then(ChooseFiles({pdf}))
            .Then(CloseSummary(&summary));
        running.Command(ID_PROOF_SHEET);
        QVERIFY(running.script.Unexpected().isEmpty());
        QVERIFY2(
            summary.contains(QStringLiteral("ノンブルを入れられない 1 ページは、Ghostscript がないため表示できませんで"
                                            "した。sudo apt-get install ghostscript で入れて下さい。")),
            qPrintable(summary));
        // Started by its full path, so the empty PATH does not matter here.
        const ProgramOutcome text = RunProgram("/usr/bin/pdftotext", {pdf.toStdString(), "-"}, work.Path());
        QVERIFY2(text.out.find("表示には Ghostscript が必要です") != std::string::npos, text.out.c_str());
    }

    void CancelledAtEitherDialogWritesNothing()
    {
        TempDir work;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        const QString pdf = QString::fromStdString(work.File("booklet.pdf"));
        // Rejects the options. A save dialog after that would find no step and count as
        // unexpected.
        running.script.Then(Reject());
        running.Command(ID_PROOF_SHEET);
        // This time the options are accepted and the save dialog is rejected; no summary is
        // queued, as no run starts.
        running.script.Then([](QDialog& dialog) { dialog.accept(); }).Then(Reject());
        running.Command(ID_PROOF_SHEET);
        QVERIFY(running.script.Unexpected().isEmpty());
        // No step left over means the second round did get as far as the save dialog.
        QCOMPARE(running.script.Pending(), std::size_t{0});
        // The temporary folder began empty and must still be, so a partly written file would show
        // up too.
        QCOMPARE(QDir(QString::fromStdString(work.Path())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }
};

QObject* MakeProofSheetTest()
{
    return new ProofSheetTest;
}

#include "ProofSheetTest.moc"
