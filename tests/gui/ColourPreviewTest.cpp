// SPDX-License-Identifier: MIT
// The page preview and the spread of colour pages numbered with all formats: the pages in their
// colours, the number and the hidden number enlarged as the run writes them.
#include "GuiTests.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "numbering/Run.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/ShownPage.h"
#include "support/TempDir.h"
#include "ui/PagePicture.h"
#include "ui/PagePreview.h"
#include "ui/SpreadPreview.h"

#include <QLabel>
#include <QTest>

#include <filesystem>

namespace {

// Whether the picture at (x, y) matches the decoded page's pixel.
bool Same(const QImage& image, int x, int y, const ShownImage& shown, int px, int py)
{
    const std::uint8_t* p = shown.At(px, py);
    const QRgb q = image.pixel(x, y);
    return shown.channels == 3 ? qRed(q) == p[0] && qGreen(q) == p[1] && qBlue(q) == p[2] : qGray(q) == p[0];
}

} // namespace

class ColourPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void ColourPagesAreShownInTheirColoursWithTheirNumbers()
    {
        TempDir work;
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.m_numbering.m_formats = PageFormats::All;
        doc.m_numbering.m_hidden = true;
        doc.m_outputFolder = work.File("out");
        doc.m_filePrefix = "P";
        std::filesystem::create_directory(doc.m_outputFolder);
        struct Case {
            const char* what;
            int mode, bits, encoding;
        };
        // Pages 2 and 3 face each other in spread 1.
        const Case cases[] = {{"CMYK in ASCII hex", 4, 8, 2}, {"RGB", 3, 8, 1}};
        for (int i = 0; i < 2; ++i) {
            EpsRecipe recipe = TwoColourPage(cases[i].mode, cases[i].bits, cases[i].encoding, true, 400, 300);
            const std::string path = work.File(std::to_string(i) + ".eps");
            WriteFile(path, BuildEps(recipe).bytes);
            doc.AssignPaths(1 + i, {path});
        }
        RefreshRows(doc);
        for (int row : {1, 2}) {
            const Case& c = cases[row - 1];
            QCOMPARE(NumberPage(doc, row).result, PageResult::Numbered);
            const PageRecord& page = *doc.m_pages[static_cast<std::size_t>(row)];
            const ShownImage written = DecodeShownFile(ReadFile(OutputPath(doc, row)), page);
            const PagePicture picture = RenderPagePreview(doc, row, QSize(400, 300));
            QVERIFY2(picture.reason.isEmpty(), qPrintable(picture.reason));
            QCOMPARE(picture.image.size(), QSize(400, 300));
            // In colour, every pixel the written copy's (shown at full size here).
            QVERIFY2(!picture.image.isGrayscale(), c.what);
            for (int y = 0; y < 300; y += 7)
                for (int x = 0; x < 400; x += 5)
                    QVERIFY2(Same(picture.image, x, y, written, x, y), c.what);
            // The enlarged number is the copy's pixels at its place, with black digits in it.
            QVERIFY2(!picture.numberZoom.isNull(), c.what);
            int black = 0;
            for (int y = 0; y < picture.numberZoom.height(); ++y)
                for (int x = 0; x < picture.numberZoom.width(); ++x) {
                    QVERIFY(Same(picture.numberZoom, x, y, written, picture.numberZoomOrigin.x() + x,
                                 picture.numberZoomOrigin.y() + y));
                    black += qGray(picture.numberZoom.pixel(x, y)) < 40 ? 1 : 0;
                }
            QVERIFY2(black > 30, c.what);
            QVERIFY(picture.numberRect.top() >= 200); // in the lower part of the page
            QVERIFY2(!picture.hiddenZoom.isNull(), c.what);
            QVERIFY(!picture.numberRect.intersects(picture.hiddenRect));
        }

        SpreadPreviewDialog spread(doc, 1, nullptr);
        spread.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spread));
        // The header says what the run wrote: each colour page carries its number.
        QStringList captions{spread.SideCaption(true), spread.SideCaption(false)};
        captions.sort();
        QCOMPARE(captions, (QStringList{QStringLiteral("ページ 2 ─ ノンブル「2」 (表2)"),
                                        QStringLiteral("ページ 3 ─ ノンブル「3」 (表3)")}));
        for (const char* side : {"leftSide", "rightSide"}) {
            auto* panel = spread.findChild<QWidget*>(QString::fromLatin1(side));
            QVERIFY(panel);
            const auto* zoom = panel->findChild<QLabel*>(QStringLiteral("numberZoom"));
            const auto* hidden = panel->findChild<QLabel*>(QStringLiteral("hiddenZoom"));
            QVERIFY(zoom && !zoom->pixmap().isNull());
            QVERIFY(hidden && !hidden->pixmap().isNull());
            QVERIFY(!zoom->pixmap().toImage().isGrayscale());
            // The page drawn in colour on screen.
            const QImage shown = panel->findChild<QWidget*>(QStringLiteral("sidePicture"))->grab().toImage();
            int coloured = 0;
            for (int y = 0; y < shown.height(); y += 3)
                for (int x = 0; x < shown.width(); x += 3) {
                    const QRgb p = shown.pixel(x, y);
                    coloured += std::abs(qRed(p) - qBlue(p)) > 60 || std::abs(qRed(p) - qGreen(p)) > 60 ? 1 : 0;
                }
            QVERIFY2(coloured > 100, side);
        }

        PagePreviewDialog preview(doc, 1, nullptr);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY(!preview.findChild<QLabel*>(QStringLiteral("previewReason")));
        const QImage shown = preview.findChild<QWidget*>(QStringLiteral("previewPicture"))->grab().toImage();
        int cyan = 0, black = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb p = shown.pixel(x, y);
                cyan += qGreen(p) > qRed(p) + 60 && qBlue(p) > qRed(p) + 60 ? 1 : 0;
                black += qGray(p) < 40 ? 1 : 0;
            }
        QVERIFY(cyan > 1000);
        QVERIFY(black > 10); // the number, in the lower part of the page
    }
};

QObject* MakeColourPreviewTest()
{
    return new ColourPreviewTest;
}

#include "ColourPreviewTest.moc"
