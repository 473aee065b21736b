// SPDX-License-Identifier: MIT
// A run stopped from its progress dialog (キャンセル, Escape in the dialog, Escape before the dialog
// has the focus) leaves the outputs of the pages before the first not written, and nothing
// after them; the summary names that page and counts what is on disk.
#include "GuiSupport.h"
#include "GuiTests.h"

#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"
#include "app/OpenPlan.h"
#include "framework/Dialog.h"
#include "plan/CFoliotagDoc.h"
#include "support/EpsBuilder.h"
#include "support/TempDir.h"
#include "ui/CommandIds.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int kPages = 40;

enum class StopWay { Button, Escape, EscapeBehind };

QWidget* ProgressWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->property("templateId").toInt() == 140)
            return window;
    return nullptr;
}

int Count(const QString& summary, const QString& what)
{
    const auto match = QRegularExpression(what + QStringLiteral("＝(\\d+)")).match(summary);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Asks the stop once the dialog shows its first page: polled, and seen at the latest when the
// dialog paints that page, while the run waits for the screen.
void StopAtTheFirstPage(StopWay way, QWidget* behind, bool& asked)
{
    QWidget* window = ProgressWindow();
    QProgressBar* bar = window ? window->findChild<QProgressBar*>() : nullptr;
    if (!bar || bar->value() < 1) {
        QTimer::singleShot(0, [way, behind, &asked] { StopAtTheFirstPage(way, behind, asked); });
        return;
    }
    asked = true;
    switch (way) {
    case StopWay::Button:
        for (auto* button : window->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("キャンセル"))
                QTest::mouseClick(button, Qt::LeftButton);
        break;
    case StopWay::Escape:
        QTest::keyClick(window, Qt::Key_Escape);
        break;
    case StopWay::EscapeBehind:
        QTest::keyClick(behind, Qt::Key_Escape);
        break;
    }
}

} // namespace

class StoppedRunTest : public QObject {
    Q_OBJECT

private slots:
    void AStopFromTheDialogLeavesThePagesBeforeTheFirstNotWritten_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("キャンセル") << static_cast<int>(StopWay::Button);
        QTest::newRow("Escape") << static_cast<int>(StopWay::Escape);
        QTest::newRow("Escape, the window behind focused") << static_cast<int>(StopWay::EscapeBehind);
    }

    void AStopFromTheDialogLeavesThePagesBeforeTheFirstNotWritten()
    {
        QFETCH(int, way);
        TempDir work;
        const QString out = QString::fromStdString(work.File("out"));
        QDir().mkpath(out);
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(kPages));
        CFoliotagDoc& doc = running.Plan().Document();
        for (int page = 1; page <= kPages; ++page) {
            EpsRecipe recipe;
            // Of different sizes, so that the workers finish them out of order.
            recipe.width = 300 + (page * 97) % 400;
            recipe.height = 200 + (page * 31) % 300;
            const std::string path = work.File("page" + std::to_string(page) + ".eps");
            WriteFile(path, BuildEps(recipe).bytes);
            doc.AssignPaths(page - 1, {path});
        }
        doc.SetModifiedFlag(false);
        running.script.Then(Answer(134, {{1000, out}}, IDOK));
        QString summary;
        running.script.Then(CloseSummary(&summary));
        bool asked = false;
        QWidget* behind = running.app->MainFramePtr();
        QTimer::singleShot(0, [way, behind, &asked] { StopAtTheFirstPage(static_cast<StopWay>(way), behind, asked); });
        running.Command(ID_RUN);
        QVERIFY2(running.script.Unexpected().isEmpty(), qPrintable(running.script.Unexpected().join("; ")));
        QVERIFY(asked);
        int written = 0;
        while (written < kPages &&
               QFileInfo::exists(out + QStringLiteral("/P%1.eps").arg(written + 1, 3, 10, QLatin1Char('0'))))
            ++written;
        // Nothing after the first page not written.
        QCOMPARE(static_cast<int>(QDir(out).entryList(QDir::Files | QDir::Hidden).size()), written);
        QVERIFY(written >= 1);
        QVERIFY(written < kPages);
        QVERIFY2(summary.startsWith(QStringLiteral("実行をキャンセルしました。")), qPrintable(summary));
        QCOMPARE(Count(summary, QStringLiteral("ノンブルを入れたページ")), written);
        QCOMPARE(Count(summary, QStringLiteral("キャンセルしたページ")), kPages - written);
        QCOMPARE(Count(summary, QStringLiteral("書き込まなかった最初のページ")), written + 1);
    }
};

QObject* MakeStoppedRunTest()
{
    return new StoppedRunTest;
}

#include "StoppedRunTest.moc"
