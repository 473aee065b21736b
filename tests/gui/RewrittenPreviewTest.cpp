// SPDX-License-Identifier: MIT
// The page preview of real ASCII85 and JPEG pages numbered with all formats: their copies change
// length, their data is decoded whole, and the preview shows the number where the stamp draws it.
#include "GuiTests.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/RealEps.h"
#include "ui/PagePicture.h"

#include <QTest>

class RewrittenPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void Ascii85AndJpegPagesAreShownWithTheirNumbers()
    {
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.m_numbering.m_formats = PageFormats::All;
        doc.AssignPaths(0, {RealEps("pillow_1.eps")});
        doc.AssignPaths(1, {RealEps("exiv2_photoshop-e9-win.eps")});
        RefreshRows(doc);
        for (int row : {0, 1}) {
            const PagePicture picture = RenderPagePreview(doc, row, QSize(400, 300));
            QVERIFY2(picture.reason.isEmpty(), qPrintable(picture.reason));
            QVERIFY(!picture.image.isNull());
            QVERIFY(!picture.numberRect.isEmpty());
            QVERIFY(!picture.numberZoom.isNull());
            // Black digits on a white halo in the enlarged number.
            int black = 0, white = 0;
            for (int y = 0; y < picture.numberZoom.height(); ++y)
                for (int x = 0; x < picture.numberZoom.width(); ++x) {
                    const int grey = qGray(picture.numberZoom.pixel(x, y));
                    black += grey < 60 ? 1 : 0;
                    white += grey > 200 ? 1 : 0;
                }
            QVERIFY(black > 10);
            QVERIFY(white > 10);
            // Where the plan puts it: in the lower part of a page, at the top of one under 100 pixels
            // high (whose anchor, height div 100 times the percentage, is 0).
            if (picture.fullSize.height() >= 100)
                QVERIFY(picture.numberRect.top() >= picture.fullSize.height() / 2);
            else
                QVERIFY(picture.numberRect.top() <= 1);
        }
    }
};

QObject* MakeRewrittenPreviewTest()
{
    return new RewrittenPreviewTest;
}

#include "RewrittenPreviewTest.moc"
