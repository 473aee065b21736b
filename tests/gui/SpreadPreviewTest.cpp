// SPDX-License-Identifier: MIT
// The spread preview (two facing pages as Run writes them, the number's region at full size,
// the hidden gutter number apart, the binding the plan's, the arrow keys through the plan) and the preview of a page
// too large to hold in memory.
#include "ui/SpreadPreview.h"
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CFoliotagApp.h"
#include "app/OpenPlan.h"
#include "framework/Dialog.h"
#include "framework/ScriptedHost.h"
#include "numbering/Forecast.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "support/EpsBuilder.h"
#include "support/InChild.h"
#include "support/TempDir.h"
#include "ui/CFoliotagView.h"
#include "ui/CommandIds.h"
#include "ui/PagePicture.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr unsigned kSelectedFocused = LVIS_SELECTED | LVIS_FOCUSED;

// The address space the process uses now, in bytes.
rlim_t AddressSpaceInUse()
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

class SpreadPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void FacingPagesByBinding()
    {
        struct Case {
            int pages, spread;
            Binding binding;
            std::pair<int, int> sides; // page indexes on the left and on the right
        };
        const std::vector<Case> cases{
            {36, 0, Binding::Left, {-1, 0}},   // the first page alone, on the right
            {36, 0, Binding::Right, {0, -1}},  // ... on the left of a book bound on the right
            {36, 1, Binding::Left, {1, 2}},    // page 2 left, page 3 right
            {36, 1, Binding::Right, {2, 1}},   // page 3 left, page 2 right
            {36, 18, Binding::Left, {35, -1}}, // page 36 alone
            {36, 18, Binding::Right, {-1, 35}}, {999, 499, Binding::Left, {997, 998}}, {5, 2, Binding::Right, {4, 3}},
        };
        for (const Case& c : cases)
            QCOMPARE(SpreadSides(c.spread, c.pages, c.binding), c.sides);
        QCOMPARE(SpreadCount(36), 19);
        QCOMPARE(SpreadCount(999), 500);
        QCOMPARE(SpreadOf(0), 0);
        QCOMPARE(SpreadOf(1), 1);
        QCOMPARE(SpreadOf(2), 1);
        QCOMPARE(SpreadOf(3), 2);
    }

    void ShowsTheNumbersWhereRunWritesThem()
    {
        QSettings().remove(QStringLiteral("Spread Preview"));
        TempDir work;
        const QStringList pages = WritePages(work.Path(), 6, "p");
        const std::string out = work.File("out");
        QDir().mkpath(QString::fromStdString(out));
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(6));
        CFoliotagDoc& doc = running.Plan().Document();
        std::vector<std::string> paths;
        for (const QString& page : pages)
            paths.push_back(page.toStdString());
        doc.AssignPaths(0, paths);
        // Numbers alternate: left on odd page numbers, right on even ones.
        doc.m_numbering.m_placementMode = 1;
        doc.m_numbering.m_leftX = 10.0f;
        doc.m_numbering.m_rightX = 90.0f;
        doc.UpdateAllViews(nullptr, 0, nullptr);
        running.View().SetItemState(3, kSelectedFocused, kSelectedFocused);

        struct Seen {
            std::pair<int, int> sides;
            QString left, right;
            Binding binding;
        };
        std::vector<Seen> seen;
        std::map<int, PagePicture> pictures;
        auto look = [&](SpreadPreviewDialog& dialog) {
            seen.push_back({dialog.Sides(), dialog.SideCaption(true), dialog.SideCaption(false), dialog.GetBinding()});
            for (int row : {dialog.Sides().first, dialog.Sides().second})
                if (row >= 0)
                    pictures[row] = dialog.Picture(row);
        };
        running.script.Then([&](QDialog& shown) {
            auto* dialog = qobject_cast<SpreadPreviewDialog*>(&shown);
            if (!dialog) {
                shown.reject();
                QFAIL("expected the spread preview");
            }
            look(*dialog); // opened at the selected row's spread, bound on the right
            QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("leftBound")), Qt::LeftButton);
            look(*dialog);
            QTest::keyClick(dialog, Qt::Key_Right); // bound on the left, the next spread is to the right
            look(*dialog);
            QTest::keyClick(dialog, Qt::Key_Left);
            QTest::keyClick(dialog, Qt::Key_Left);
            look(*dialog);
            QTest::keyClick(dialog, Qt::Key_Left); // nothing before the first spread
            look(*dialog);
            dialog->accept();
        });
        running.Command(ID_SPREAD_PREVIEW);
        QVERIFY(running.script.Unexpected().isEmpty());
        QCOMPARE(seen.size(), 5u);
        QCOMPARE(seen[0].sides, std::make_pair(4, 3));
        QCOMPARE(seen[0].left, QStringLiteral("ページ 5 ─ ノンブル「5」 (表3)"));
        QCOMPARE(seen[0].right, QStringLiteral("ページ 4 ─ ノンブル「4」"));
        QCOMPARE(seen[0].binding, Binding::Right);
        QCOMPARE(seen[1].sides, std::make_pair(3, 4));
        QCOMPARE(seen[1].binding, Binding::Left);
        QCOMPARE(seen[2].sides, std::make_pair(5, -1));
        QCOMPARE(seen[2].right, QStringLiteral("(ページなし)"));
        QCOMPARE(seen[3].sides, std::make_pair(1, 2));
        QCOMPARE(seen[4].sides, std::make_pair(-1, 0));
        QCOMPARE(seen[4].right, QStringLiteral("ページ 1 ─ ノンブル「1」 (表1)"));
        // The binding is the plan's, changed by the toggle.
        QCOMPARE(doc.m_numbering.m_binding, Binding::Left);
        QVERIFY(doc.IsModified());
        {
            SpreadPreviewDialog again(doc, 0, nullptr);
            QCOMPARE(again.GetBinding(), Binding::Left);
        }

        // Odd page numbers carry the number on the left, even ones on the right.
        for (const auto& [row, picture] : pictures) {
            QVERIFY2(!picture.numberRect.isEmpty(), qPrintable(picture.reason));
            const bool left = picture.numberRect.center().x() < picture.fullSize.width() / 2;
            QCOMPARE(left, row % 2 == 0);
            QVERIFY(picture.numberZoom.width() >= picture.numberRect.width());
        }

        // The zoom is the pixels Run writes, at full size.
        running.script.Then(Answer(134, {{1000, QString::fromStdString(out)}}, IDOK));
        running.script.Then(CloseSummary());
        running.Command(ID_RUN);
        QVERIFY(running.script.Unexpected().isEmpty());
        EpsRecipe recipe;
        recipe.width = 200;
        recipe.height = 150;
        const EpsFile layout = BuildEps(recipe);
        for (const auto& [row, picture] : pictures) {
            const std::string written = ReadFile(out + "/P00" + std::to_string(row + 1) + ".eps");
            const QImage& zoom = picture.numberZoom;
            for (int y = 0; y < zoom.height(); ++y)
                for (int x = 0; x < zoom.width(); ++x) {
                    const std::size_t at =
                        layout.dataOffset +
                        static_cast<std::size_t>(picture.numberZoomOrigin.y() + y) * layout.rowStride +
                        static_cast<std::size_t>(picture.numberZoomOrigin.x() + x);
                    QCOMPARE(zoom.pixelColor(x, y).red(), static_cast<int>(static_cast<unsigned char>(written[at])));
                }
        }
    }

    void TheHiddenNumberIsShownApartAtTheSpineEdgeAndTheToggleMovesIt()
    {
        TempDir work;
        EpsRecipe recipe;
        recipe.width = 600;
        recipe.height = 900;
        recipe.dpi = 300;
        recipe.pixel = [](int, int) { return std::uint8_t{230}; };
        QStringList paths;
        std::vector<std::string> files;
        for (int i = 0; i < 2; ++i) {
            files.push_back(work.File("p" + std::to_string(i) + ".eps"));
            WriteFile(files.back(), BuildEps(recipe).bytes);
        }
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(16);
        doc.AssignPaths(10, files); // pages 11 and 12
        doc.m_numbering.m_hidden = true;
        doc.m_pages[11]->m_unnumbered = 1;
        RefreshRows(doc);
        doc.SetModifiedFlag(false);
        SpreadPreviewDialog dialog(doc, 10, nullptr);
        // Bound on the right: page 11 (odd) has its spine on the right, page 12 on the left.
        for (const auto& [row, right] : {std::pair{10, true}, std::pair{11, false}}) {
            const PagePicture& picture = dialog.Picture(row);
            QVERIFY2(!picture.hiddenRect.isEmpty(), qPrintable(picture.reason));
            QVERIFY(!picture.hiddenZoom.isNull());
            QCOMPARE(picture.hiddenRect.center().x() > picture.fullSize.width() / 2, right);
            QVERIFY(picture.hiddenRect.height() > picture.hiddenRect.width());
        }
        QVERIFY(!dialog.Picture(10).numberRect.isEmpty());
        QVERIFY(!dialog.Picture(10).numberRect.intersects(dialog.Picture(10).hiddenRect));
        // Page 12 is left unnumbered: only its hidden number.
        QVERIFY(dialog.Picture(11).numberRect.isEmpty());
        QCOMPARE(dialog.Picture(11).reason, QStringLiteral("このページには隠しノンブルだけが入ります。"));
        // The toggle sets the plan's binding and the hidden numbers change sides.
        dialog.SetBinding(Binding::Left);
        QCOMPARE(doc.m_numbering.m_binding, Binding::Left);
        QVERIFY(doc.IsModified());
        QVERIFY(dialog.Picture(10).hiddenRect.center().x() < dialog.Picture(10).fullSize.width() / 2);
    }

    void TheTwoPagesMeetAtTheSpine()
    {
        TempDir work;
        EpsRecipe recipe;
        recipe.width = 300;
        recipe.height = 600; // tall pages leave room beside them in their halves
        recipe.pixel = [](int, int) { return std::uint8_t{0}; };
        std::vector<std::string> files;
        for (int i = 0; i < 8; ++i) {
            files.push_back(work.File("p" + std::to_string(i) + ".eps"));
            WriteFile(files.back(), BuildEps(recipe).bytes);
        }
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(8);
        doc.AssignPaths(0, files); // every page, so both sides of the spread have one
        RefreshRows(doc);
        SpreadPreviewDialog dialog(doc, 2, nullptr);
        dialog.resize(1000, 700);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* left =
            dialog.findChild<QWidget*>(QStringLiteral("leftSide"))->findChild<QWidget*>(QStringLiteral("sidePicture"));
        auto* right =
            dialog.findChild<QWidget*>(QStringLiteral("rightSide"))->findChild<QWidget*>(QStringLiteral("sidePicture"));
        QVERIFY(left && right);
        // The pictures touch, and each page is drawn up to that edge: black, not the grey around it.
        QCOMPARE(left->mapTo(&dialog, QPoint(left->width(), 0)).x(), right->mapTo(&dialog, QPoint(0, 0)).x());
        const QImage l = left->grab().toImage();
        const QImage r = right->grab().toImage();
        QCOMPARE(qGray(l.pixel(l.width() - 1, l.height() / 2)), 0);
        QCOMPARE(qGray(r.pixel(0, r.height() / 2)), 0);
        // The outer edges show the grey: the pages are not centred in their halves.
        QVERIFY(qGray(l.pixel(0, l.height() / 2)) > 0);
        QVERIFY(qGray(r.pixel(r.width() - 1, r.height() / 2)) > 0);
    }

    void AReducedPageShowsTheMeanOfThePixelsItCovers()
    {
        // One-pixel black and white columns: taken one sample in two, the page would show all
        // black or all white.
        TempDir work;
        EpsRecipe recipe;
        recipe.width = 400;
        recipe.height = 300;
        recipe.pixel = [](int x, int) { return static_cast<std::uint8_t>(x % 2 == 0 ? 0 : 255); };
        const std::string path = work.File("lines.eps");
        WriteFile(path, BuildEps(recipe).bytes);
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.AssignPaths(0, {path});
        RefreshRows(doc);
        const PagePicture picture = RenderPagePreview(doc, 0, QSize(200, 150));
        QCOMPARE(picture.image.size(), QSize(200, 150));
        // The number sits low on the page (87 %); the upper half is the lines alone.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                QCOMPARE(qGray(picture.image.pixel(x, y)), 128);
        // A page that carries no number says so rather than that its number is off the image.
        doc.m_numbering.m_numberOffset = -1;
        const PagePicture unnumbered = RenderPagePreview(doc, 0, QSize(200, 150));
        QVERIFY(!unnumbered.image.isNull());
        QVERIFY(unnumbered.numberZoom.isNull());
        QCOMPARE(unnumbered.reason, QStringLiteral("このページにはノンブルを入れない設定です。"));
    }

    void AColourPageIsPreviewedNumberedWhenThePlanNumbersAllFormats()
    {
        TempDir work;
        EpsRecipe recipe;
        recipe.width = 400;
        recipe.height = 300;
        recipe.mode = 4;
        recipe.invertedDecode = true;
        const std::string path = work.File("cmyk.eps");
        WriteFile(path, BuildEps(recipe).bytes);
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.AssignPaths(0, {path});
        RefreshRows(doc);
        const PagePicture refused = RenderPagePreview(doc, 0, QSize(200, 150));
        QVERIFY(refused.image.isNull());
        QVERIFY(refused.reason.contains(QStringLiteral("CMYK")));
        doc.m_numbering.m_formats = PageFormats::All;
        RefreshRows(doc);
        const PagePicture picture = RenderPagePreview(doc, 0, QSize(200, 150));
        QVERIFY2(picture.reason.isEmpty(), qPrintable(picture.reason));
        QCOMPARE(picture.image.size(), QSize(200, 150));
        QVERIFY(!picture.numberRect.isEmpty());
        QVERIFY(picture.numberRect.top() >= 261); // at 87 % of 300 rows
        QVERIFY(!picture.numberZoom.isNull());
        // The digits black in the enlargement.
        int black = 0;
        for (int y = 0; y < picture.numberZoom.height(); ++y)
            for (int x = 0; x < picture.numberZoom.width(); ++x)
                black += qGray(picture.numberZoom.pixel(x, y)) == 0 ? 1 : 0;
        QVERIFY(black > 30);
    }

    void AHugePageIsShownReducedWithoutHoldingItAndMemoryRunningOutIsAMessage()
    {
        TempDir work;
        const std::string path = work.File("huge.eps");
        constexpr int W = 50000, H = 50000; // 2.5 GB of grey samples
        {
            EpsRecipe recipe;
            recipe.width = W;
            recipe.height = 1;
            recipe.scaleNumbers = "12000 12000";
            const EpsFile small = BuildEps(recipe);
            std::string header = small.bytes.substr(0, small.dataOffset);
            const std::string from = "%ImageData: 50000 1 ", to = "%ImageData: 50000 50000 ";
            header.replace(header.find(from), from.size(), to);
            WriteFile(path, header);
            const int fd = ::open(path.c_str(), O_WRONLY);
            QVERIFY(fd >= 0);
            const off_t start = static_cast<off_t>(header.size());
            QCOMPARE(::ftruncate(fd, start + off_t{W} * H + 16), 0); // sparse: black
            // A white band of 500 rows across the middle.
            const std::string white(W, '\xFF');
            for (int y = 20000; y < 20500; ++y)
                QCOMPARE(::pwrite(fd, white.data(), W, start + off_t{y} * W), static_cast<ssize_t>(W));
            ::close(fd);
        }
        ScriptedHost host;
        CFoliotagDoc doc(host);
        doc.SetUpPages(4);
        doc.AssignPaths(1, {path});
        RefreshRows(doc);
        QVERIFY2(doc.m_pages[1]->m_processable,
                 qPrintable(QString::fromStdString(RejectionReason(DescribeRow(1, *doc.m_pages[1])))));
        const std::string failure = InChild(
            [&]() -> std::string {
                // Room for the program and a little more, far less than the page.
                struct rlimit limit {};
                ::getrlimit(RLIMIT_AS, &limit);
                limit.rlim_cur = AddressSpaceInUse() + (rlim_t{512} << 20);
                if (::setrlimit(RLIMIT_AS, &limit) != 0)
                    return "setrlimit";
                const PagePicture picture = RenderPagePreview(doc, 1, QSize(400, 400));
                if (picture.image.isNull())
                    return "no picture: " + picture.reason.toStdString();
                if (picture.image.size() != QSize(400, 400) || picture.fullSize != QSize(W, H))
                    return "sizes";
                // Shown row j is page row (2j + 1) * H / 800: the band is shown rows 160 to 163.
                if (qGray(picture.image.pixel(200, 161)) != 255 || qGray(picture.image.pixel(200, 100)) != 0)
                    return "pixels";
                if (!picture.reason.contains(QStringLiteral("大きすぎる")))
                    return "note: " + picture.reason.toStdString();
#if !defined(__SANITIZE_ADDRESS__)
                // Told it may hold the whole page, the preview runs out of memory and says so.
                // (The address sanitizer's allocator ends the process instead of throwing, so
                // this half runs in the other builds.)
                const PagePicture greedy = RenderPagePreview(doc, 1, QSize(400, 400), qint64{1} << 40);
                if (!greedy.image.isNull() || !greedy.reason.contains(QStringLiteral("メモリが足りない")))
                    return "greedy: " + greedy.reason.toStdString();
#endif
                return {};
            },
            120);
        QVERIFY2(failure.empty(), failure.c_str());
    }
};

QObject* MakeSpreadPreviewTest()
{
    return new SpreadPreviewTest;
}

#include "SpreadPreviewTest.moc"
