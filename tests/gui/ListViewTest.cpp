// SPDX-License-Identifier: MIT
// The full-row list on its own: shortening, hit testing and what a row looks like on screen.
#include "GuiTests.h"
#include "ui/CListViewEx.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
#include <QTest>

namespace {

// Gives Fixture and the text tests the same font. The size is set in pixels, so it does not follow
// the screen's resolution. The shortening tests still measure this font with QFontMetrics and fix
// no widths of their own.
QFont MonoFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(12);
    return font;
}

// A list of three rows and columns 20, 70, 200 wide, in a window wider than the columns.
struct Fixture {
    CListViewEx view;
    Fixture()
    {
        view.setFont(MonoFont());
        view.Create();
        // The three columns cover x 0 to 19, 20 to 89 and 90 to 289. The points probed in the
        // tests below rest on these numbers, so a changed width means changed test points.
        view.InsertColumn(0, QString(), 20, LVCFMT_RIGHT);
        view.InsertColumn(1, QStringLiteral("No."), 70, LVCFMT_RIGHT);
        view.InsertColumn(2, QStringLiteral("Text"), 200, LVCFMT_LEFT);
        QPixmap icon(16, 16);
        // One solid colour, so a pixel read inside the icon does not depend on where in the
        // picture it falls.
        icon.fill(Qt::darkGreen);
        view.SetImageList({icon}, CListViewEx::LVSIL_SMALL);
        std::vector<ListItem> items;
        for (int i = 0; i < 3; ++i)
            items.push_back({0, 0, {QString(), QString::number(i + 1), QStringLiteral("row %1").arg(i + 1)}});
        view.SetItems(std::move(items));
        // 500 pixels against 290 of columns leave a strip on the right that belongs to no column;
        // the tests look there at x 300, 450 and 480.
        view.resize(500, 200);
        view.show();
    }
    // Takes the viewport and not the whole widget, so that points from GetItemRect can be used as
    // image coordinates as they are. This needs one image pixel for one logical pixel.
    QImage Grab() { return view.viewport()->grab().toImage(); }
    int RowY(int row) const { return view.GetItemRect(row, CListViewEx::LVIR_BOUNDS).center().y(); }
};

// Compares the 8-bit RGB values. QColor's own comparison also looks at the colour model and the
// 16-bit components, so two colours that look the same on screen could differ there.
bool IsColour(const QImage& image, int x, int y, const QColor& colour)
{
    return image.pixelColor(x, y).rgb() == colour.rgb();
}

} // namespace

// Qt Test runs the private slots one after another. A slot whose name ends in _data fills a table
// for its namesake, which then runs once for each row. The two shortening tests call the static
// FitTextToWidth and need no window; the others build their own Fixture, so no selection or focus
// passes from one to the next.
class ListViewTest : public QObject {
    Q_OBJECT
private slots:
    void ShortensTextAsFarAsNeeded_data()
    {
        QTest::addColumn<QString>("text");
        // Characters that fit with the dots; -1: the whole text fits; -2: not even one character fits.
        QTest::addColumn<int>("fitting");
        // Pixels that must stay free beside the text; they count against the width.
        QTest::addColumn<int>("margin");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("fits") << "abcdefghij" << -1 << 4 << "abcdefghij" << false;
        // The width becomes the advance of "abcd" plus that of the dots plus 12, which is just
        // enough for four letters.
        QTest::newRow("four letters and dots") << "abcdefghij" << 4 << 12 << "abcd..." << true;
        QTest::newRow("one letter that does not fit") << "a" << -2 << 4 << "a..." << true;
        QTest::newRow("never less than one letter") << "abcdefghij" << -2 << 12 << "a..." << true;
        // With 0 the width is that of the dots plus 4. An empty text stays empty and gets no dots.
        QTest::newRow("empty") << "" << 0 << 4 << "" << false;
    }
    void ShortensTextAsFarAsNeeded()
    {
        QFETCH(QString, text);
        QFETCH(int, fitting);
        QFETCH(int, margin);
        QFETCH(QString, expected);
        QFETCH(bool, shortened);
        const QFontMetrics metrics(MonoFont());
        // Turns the code in the fitting column into pixels: -2 gives a width of 1, -1 the whole
        // text plus the margin, and a count gives that many letters, the dots and the margin.
        // Widths follow the font really loaded.
        const int width = fitting == -2 ? 1
                          : fitting < 0 ? metrics.horizontalAdvance(text) + margin
                                        : metrics.horizontalAdvance(text.left(fitting)) +
                                              metrics.horizontalAdvance(QStringLiteral("...")) + margin;
        // Starts as the opposite of what is expected, so the check below fails if FitTextToWidth
        // leaves the flag untouched.
        bool wasShortened = !shortened;
        QCOMPARE(CListViewEx::FitTextToWidth(metrics, text, width, margin, &wasShortened), expected);
        QCOMPARE(wasShortened, shortened);
        // One pixel less and a fitting text is shortened after all.
        if (fitting < 0)
            QVERIFY(CListViewEx::FitTextToWidth(metrics, text, width - 1, margin).endsWith(QStringLiteral("...")));
    }

    // Tries each width from one pixel up to one short of what the whole text needs with its margin
    // of 4, so the cut passes through the places where a character could be split.
    void CutsOnlyBetweenCharacters()
    {
        const QFontMetrics metrics(MonoFont());
        // Characters outside the basic plane are two UTF-16 units; combining marks belong to their letter.
        const QString text = QStringLiteral("表紙\U0001D7D8e\u0301xyz");
        for (int width = 1; width < metrics.horizontalAdvance(text) + 4; ++width) {
            const QString shown = CListViewEx::FitTextToWidth(metrics, text, width, 4);
            if (shown == text)
                continue;
            QVERIFY(shown.endsWith(QStringLiteral("...")));
            // Without the three dots, what remains must be an unchanged beginning of the text.
            const QString head = shown.chopped(3);
            QVERIFY(text.startsWith(head));
            // A head that ends in a high surrogate would have lost the second half of its
            // character.
            QVERIFY2(!head.back().isHighSurrogate(), qPrintable(head));
            // The unit at head.size() is the first one dropped. If it were the combining accent,
            // the "e" would stand there without it.
            QVERIFY2(text.at(head.size()) != QChar(0x0301), qPrintable(head));
            QVERIFY(!head.isEmpty());
        }
    }

    void HitTestFindsRowAndColumn_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("row"); // row whose middle the point is at, or -1 below the last row
        QTest::addColumn<int>("expectedRow");
        QTest::addColumn<int>("expectedColumn");
        QTest::newRow("icon column") << 5 << 1 << 1 << 0;
        QTest::newRow("page number column") << 50 << 0 << 0 << 1;
        // A border pixel counts to the column on its left: x 20 is the first pixel of column 1 by
        // width, yet the hit is column 0. The same holds at x 90.
        QTest::newRow("border of columns 0 and 1 belongs to 0") << 20 << 2 << 2 << 0;
        QTest::newRow("border of columns 1 and 2 belongs to 1") << 90 << 1 << 1 << 1;
        QTest::newRow("last pixel of the last column") << 289 << 1 << 1 << 2;
        // The right end of the last column is different: 289 still hits column 2, while 290 is a
        // miss, reported as row -1 and column 0.
        QTest::newRow("right of the last column") << 290 << 1 << -1 << 0;
        QTest::newRow("far right") << 450 << 0 << -1 << 0;
        QTest::newRow("below the last row") << 50 << -1 << -1 << 0;
    }
    void HitTestFindsRowAndColumn()
    {
        QFETCH(int, x);
        QFETCH(int, row);
        QFETCH(int, expectedRow);
        QFETCH(int, expectedColumn);
        Fixture list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        // For row -1 the point lies 5 pixels under the bottom of row 2, the last one.
        const int y = row >= 0 ? list.RowY(row) : list.view.GetItemRect(2, CListViewEx::LVIR_BOUNDS).bottom() + 5;
        // No table row expects -7, so a miss that does not set the column is noticed too.
        int column = -7;
        QCOMPARE(list.view.HitTestColumn(QPoint(x, y), &column), expectedRow);
        QCOMPARE(column, expectedColumn);
    }

    void SelectedRowIsHighlightedToTheRightEdge()
    {
        Fixture list;
        // Makes the highlight independent of whether the test window has the keyboard focus.
        list.view.SetShowSelectionAlways(true);
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        list.view.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        const QColor highlight = list.view.palette().color(QPalette::Active, QPalette::Highlight);
        const QColor base = list.view.m_textBkColor;
        // Painting follows the state change later, so the grab is repeated until the highlight
        // appears. The checks after it then share one image.
        QTRY_VERIFY(IsColour(list.Grab(), 480, list.RowY(1), highlight));
        const QImage image = list.Grab();
        QVERIFY(IsColour(image, 300, list.RowY(1), highlight)); // right of the columns
        // x 150 lies in the text column, to the right of the short text, so the background is what
        // is read.
        QVERIFY(IsColour(image, 150, list.RowY(1) + 3, highlight));
        QVERIFY(!IsColour(image, 8, list.RowY(1), highlight)); // the icon stays outside
        QVERIFY(IsColour(image, 480, list.RowY(0), base));
        QVERIFY(IsColour(image, 480, list.RowY(2), base));

        // Widened, the uncovered strip carries the highlight too.
        list.view.resize(700, 200);
        // The view must have taken up its new width before the strip is looked at. x 680 lies
        // beyond the old width of 500.
        QTRY_COMPARE(list.view.m_clientWidth, list.view.viewport()->width());
        QTRY_VERIFY(IsColour(list.Grab(), 680, list.RowY(1), highlight));
    }

    // Runs the same steps with the option on and off, each time with a new list. The pixel has to
    // match the highlight exactly when the option is on.
    void SelectionShowsWithoutFocusOnlyWhenAskedTo()
    {
        for (bool always : {true, false}) {
            Fixture list;
            list.view.SetShowSelectionAlways(always);
            QVERIFY(QTest::qWaitForWindowExposed(&list.view));
            list.view.clearFocus();
            list.view.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
            QVERIFY(!list.view.hasFocus());
            const QColor highlight = list.view.palette().color(QPalette::Active, QPalette::Highlight);
            QCOMPARE(IsColour(list.Grab(), 150, list.RowY(0), highlight), always);
        }
    }

    void FocusRectangleSurroundsTheRowArea()
    {
        Fixture list;
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        // A widget reports focus only while its window is the active one, so activation is waited
        // for before setFocus.
        list.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&list.view));
        list.view.setFocus();
        QTRY_VERIFY(list.view.hasFocus());
        // Focused but not selected: a highlighted background would also differ from the base
        // colour and be counted as part of the frame.
        list.view.SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED);
        const QRect bounds = list.view.GetItemRect(2, CListViewEx::LVIR_BOUNDS);
        const QColor base = list.view.m_textBkColor;
        // Counts the pixels on the row's top line that differ from the background, from x 30 to
        // 489. Of these 460, more than 100 must be marked, so a dotted line passes as well as a
        // solid one.
        auto framed = [&] {
            const QImage image = list.Grab();
            int marks = 0;
            for (int x = 30; x < 490; ++x)
                marks += image.pixelColor(x, bounds.top()).rgb() != base.rgb();
            return marks;
        };
        QTRY_VERIFY(framed() > 100);
        list.view.clearFocus();
        QTRY_COMPARE(framed(), 0);
    }

    void CellsAlignByColumnFormatUnlessShortened()
    {
        Fixture list;
        // Replaces the fixture's rows. At about 7 pixels a digit, 15 digits need some 105 pixels
        // and cannot fit into the 70 of column 1, while the "7" fits easily.
        list.view.SetItems({{0, 0, {QString(), QStringLiteral("7"), QStringLiteral("x")}},
                            {0, 0, {QString(), QStringLiteral("123456789012345"), QStringLiteral("y")}}});
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        const QColor base = list.view.m_textBkColor;
        // Returns the leftmost and rightmost x in column 1 where something is drawn, or -1 and -1
        // if nothing is. The -1 also fails the first check below, which therefore keeps trying
        // until the row is painted.
        auto inkRange = [&](int row) {
            const QImage image = list.Grab();
            const QRect bounds = list.view.GetItemRect(row, CListViewEx::LVIR_BOUNDS);
            int first = -1, last = -1;
            // Inside the row, clear of a focus rectangle's lines.
            for (int x = 20; x < 89; ++x)
                for (int y = bounds.top() + 2; y <= bounds.bottom() - 2; ++y)
                    if (image.pixelColor(x, y).rgb() != base.rgb()) {
                        if (first < 0)
                            first = x;
                        last = x;
                    }
            return std::pair(first, last);
        };
        // Right-aligned: the digit ends 6 pixels before the column's right edge.
        QTRY_VERIFY(inkRange(0).first > 60);
        // 90 is the right edge of column 1, from 20 plus 70.
        QVERIFY(inkRange(0).second <= 90 - 6);
        // Too wide: shortened and drawn from the left inset.
        const auto shortened = inkRange(1);
        // The left inset puts the text at x 26; the few pixels up to 30 allow for the blank part
        // at the side of the first glyph.
        QVERIFY(shortened.first >= 20 + 6 && shortened.first < 20 + 10);
    }
};

// The class is known only in this file, so the caller gets the test as a plain QObject. Nothing
// here deletes it.
QObject* MakeListViewTest()
{
    return new ListViewTest;
}

#include "ListViewTest.moc"
