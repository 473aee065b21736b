// SPDX-License-Identifier: MIT
// Deep folders: the list and the printed sheet keep each file's name in sight.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CFoliotagApp.h"
#include "app/OpenPlan.h"
#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/PlanPrinter.h"

#include <QDir>
#include <QHelpEvent>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>

namespace {

// Pages in a folder so deep that its name alone is wider than the path column.
QStringList PagesInADeepFolder(const TempDir& root, int count)
{
    // The five parts and their slashes add 75 characters to the temporary folder's path, before
    // the file name.
    QString folder = QString::fromStdString(root.Path());
    for (const char* part : {"jobs", "2026-spring-catalogue", "magazine-issue-04", "approved-by-client", "grey-pages"})
        folder += QLatin1Char('/') + QString::fromUtf8(part);
    // mkpath creates the missing parents too; the folder has to exist before the pages are written
    // into it.
    QDir().mkpath(folder);
    return WritePages(folder.toStdString(), count);
}

} // namespace

// Both tests give a plan files whose paths differ only in the file name, far at the end. One reads
// the cells and tips of the list on screen, the other lays out and prints the sheet. Cutting a
// path at its end would make every row look alike, and that is what the checks guard against.
class LongPathTest : public QObject {
    Q_OBJECT
private slots:
    void SourcePathCellKeepsTheFileNameInSight()
    {
        // Declared before the program, so it is destroyed after it: the files stay on disk as long
        // as the plan uses them.
        TempDir root;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(8));
        CFoliotagView& view = running.View();
        const QStringList paths = PagesInADeepFolder(root, 3);
        std::vector<std::string> bytes;
        for (const QString& path : paths)
            bytes.push_back(path.toStdString());
        // Three files from index 0 fill rows 0 to 2, the rows the loop below reads.
        running.Plan().Document().AssignPaths(0, bytes);
        // The document was changed directly and not by a command, so the test itself has the view
        // take up the new rows before measuring.
        view.OnUpdate(nullptr, 0, nullptr);

        const QFontMetrics metrics = view.fontMetrics();
        const int width = view.GetColumnWidth(CFoliotagView::kSourcePathColumn);
        // A precondition of the test: if the path fitted the column, nothing would be cut and the
        // checks below would mean nothing.
        QVERIFY(metrics.horizontalAdvance(paths[0]) > width);
        QStringList shown;
        for (int row = 0; row < 3; ++row) {
            // Starts false, so a true value after the call can only come from CellText.
            bool cut = false;
            shown << view.CellText(metrics, row, CFoliotagView::kSourcePathColumn, width, &cut);
            QVERIFY(cut);
            QVERIFY2(shown.back().endsWith(QFileInfo(paths[row]).fileName()), qPrintable(shown.back()));
            QVERIFY(shown.back().contains(QStringLiteral("…")));
            // The text has the column's width less the inset on both sides; a wider one would run
            // into the next cell.
            QVERIFY(metrics.horizontalAdvance(shown.back()) <= width - 2 * CListViewEx::kCellInset);
        }
        // A set drops duplicates: three different texts remain only if shortening kept what tells
        // the files apart.
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), 3);

        // Hovering the cell shows the whole path; a cell shown whole has no tip.
        auto hover = [&](int row, int column) {
            // The rectangle spans the whole row, so its left edge is moved past the columns before
            // the wanted one. For column 1 that adds the width of column 0 alone.
            QRect cell = view.GetItemRect(row, CListViewEx::LVIR_BOUNDS);
            for (int c = 0; c < column; ++c)
                cell.setLeft(cell.left() + view.GetColumnWidth(c));
            const QPoint at(cell.left() + 5, cell.center().y());
            // A tool tip event carries the point twice, in viewport and in screen coordinates.
            // sendEvent delivers it at once, without waiting for the hover delay.
            QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
            QApplication::sendEvent(view.viewport(), &event);
        };
        hover(1, CFoliotagView::kSourcePathColumn);
        // Tips appear and go by timers, so the check is repeated until it holds or times out.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), paths[1]);
        hover(1, 1);
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void PrintedSheetIsLandscapeWithColumnsThatFit()
    {
        TempDir root;
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(36));
        CFoliotagDoc& doc = running.Plan().Document();
        // Twelve files assigned from index 2 fill rows 2 to 13; row 20 stays free for the missing
        // file.
        const QStringList paths = PagesInADeepFolder(root, 12);
        std::vector<std::string> bytes;
        for (const QString& path : paths)
            bytes.push_back(path.toStdString());
        doc.AssignPaths(2, bytes);
        // The field is set directly, so AnalysePage has to follow for the row to reflect a file
        // that is not there. Its name, page01.eps-missing, must also stay readable in print.
        doc.m_pages[20]->m_sourcePath = paths[0].toStdString() + "-missing";
        doc.AnalysePage(20);
        const std::vector<PageRow> rows = RefreshRows(doc);
        QCOMPARE(rows[2].icon, RowIconReady);

        // The program's printer starts landscape, so the eleven columns get the long side.
        QPrinter& printer = running.app->Printer();
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        TempDir out;
        const QString pdf = QString::fromStdString(out.File("plan.pdf"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QVERIFY(PrintPlan(doc, QStringLiteral("Fotag1"), printer) >= 1);
        // Takes the page's width and height from the PDF itself: a box of [0 0 842 595] gives 842
        // > 595, landscape. Latin-1 maps each byte to one character, so binary data in the file
        // cannot upset the search.
        const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                .match(QString::fromLatin1(QByteArray::fromStdString(ReadFile(pdf.toStdString()))));
        QVERIFY(box.hasMatch());
        QVERIFY2(box.captured(1).toDouble() > box.captured(2).toDouble(), qPrintable(box.captured(0)));

        // In the printer's own pixels, the unit in which the column widths are laid out.
        const int pageWidth = printer.pageLayout().paintRectPixels(printer.resolution()).width();
        const PlanSheet sheet = LayOutPlanSheet(rows, printer, pageWidth);
        int total = 0;
        for (int width : sheet.widths)
            total += width;
        QVERIFY(total <= pageWidth);
        // Metrics are made for the printer, since the same font measures differently at the
        // screen's resolution.
        const QFontMetrics bold(sheet.bold, &printer);
        const QFontMetrics body(sheet.body, &printer);
        for (std::size_t c = 0; c < kPrintedColumns; ++c)
            QVERIFY2(bold.horizontalAdvance(sheet.headings[c]) + 2 * sheet.inset <= sheet.widths[c],
                     qPrintable(sheet.headings[c]));
        QVERIFY(sheet.iconSide + 2 <= sheet.rowHeight);
        QVERIFY(sheet.iconSide + 2 <= sheet.widths[0]);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Column 0 holds the icon, already checked against its width above; the text columns
            // start at 1.
            for (std::size_t c = 1; c < kColumnCount; ++c) {
                QVERIFY(body.horizontalAdvance(sheet.cells[r][c]) + 2 * sheet.inset <= sheet.widths[c]);
                // Only comments, paths and application names give way.
                if (c != 2 && c != 3 && c != 9)
                    QCOMPARE(sheet.shortened[r][c], false);
            }
            // The full path comes from the row and the shortened one from the sheet. Pages without
            // a file have no name to look for.
            const QString path = QString::fromStdString(rows[r].cells[3]);
            if (!path.isEmpty())
                QVERIFY2(sheet.cells[r][3].endsWith(QFileInfo(path).fileName()), qPrintable(sheet.cells[r][3]));
        }
    }
};

// The runner owns the object it gets here and deletes it after the class has run.
QObject* MakeLongPathTest()
{
    return new LongPathTest;
}

#include "LongPathTest.moc"
