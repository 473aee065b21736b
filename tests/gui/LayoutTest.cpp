// SPDX-License-Identifier: MIT
// Every dialog template of the program, built in the dialog font of this machine: each text shows
// whole and nothing overlaps that the template keeps apart. ctest runs it at 1x and at 2x.
#include "GuiTests.h"
#include "app/CAboutDlg.h"
#include "app/QtHost.h"
#include "app/TemplateDialog.h"
#include "numbering/RunDialogs.h"
#include "plan/PlanDialogs.h"
#include "settings/PathMappingDialog.h"
#include "settings/PlacementDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using MakeDialog = std::function<std::unique_ptr<CDialog>()>;

// Gives a factory rather than a dialog: a test data column needs a copyable value, and the dialog
// is then built inside the test function, once its host exists.
template <typename Dialog> MakeDialog Make()
{
    return [] { return std::make_unique<Dialog>(); };
}

// The rectangle in which a control draws its text, and the width the text takes there.
struct TextPlace {
    QRect rect;
    // 0 means there is no text to measure, and the test then skips the fit checks.
    int textWidth = 0;
};

TextPlace PlaceOfText(QWidget& control)
{
    const QFontMetrics metrics = control.fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        // QLabel's own default indent: half the width of an x when it has a frame, else none. With
        // an x 8 wide, the usable rectangle loses 4 on the left.
        const int indent = label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
        return {label->contentsRect().adjusted(indent, 0, 0, 0), metrics.horizontalAdvance(label->text())};
    }
    if (auto* button = qobject_cast<QPushButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The & that marks a shortcut letter takes no room, so "&Cancel" is measured as "Cancel".
        return {button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button),
                metrics.horizontalAdvance(QString(button->text()).remove(QLatin1Char('&')))};
    }
    if (auto* combo = qobject_cast<QComboBox*>(&control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        // The widest entry counts, not the current one, so each choice has to fit. An empty list
        // stays at 0.
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
        return {combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo),
                widest};
    }
    return {};
}

// The result is in template units, fit only for comparison with other template rectangles. A combo
// box given as 60 high counts as 12; otherwise it would seem to overlap the controls under its
// list, and those pairs would go unchecked.
QRect TemplateRect(const ControlTemplate& control)
{
    // A combo box's height in the template includes its dropped-down list.
    const int height =
        control.kind == ControlKind::DropDownCombo || control.kind == ControlKind::DropDownList ? 12 : control.height;
    return QRect(control.x, control.y, control.width, height);
}

} // namespace

// Runs one test function once per dialog class. Widgets and template entries are matched by index,
// so everything after the count check relies on the window creating its controls in template
// order.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void EveryTextShowsWhole_data()
    {
        // The column name has to equal the variable name in QFETCH, which looks the value up by
        // it.
        QTest::addColumn<MakeDialog>("make");
        QTest::newRow("CPageCountDlg") << Make<CPageCountDlg>();
        QTest::newRow("CCommentDlg") << Make<CCommentDlg>();
        QTest::newRow("CRowNumberDlg") << Make<CRowNumberDlg>();
        QTest::newRow("CRunDlg") << Make<CRunDlg>();
        QTest::newRow("CProgressDlg") << Make<CProgressDlg>();
        QTest::newRow("CPlacementDlg") << Make<CPlacementDlg>();
        QTest::newRow("CAboutDlg") << Make<CAboutDlg>();
        QTest::newRow("CPathMappingDlg") << Make<CPathMappingDlg>();
    }

    void EveryTextShowsWhole()
    {
        QFETCH(MakeDialog, make);
        QWidget owner;
        owner.show();
        QtHost host;
        host.SetMainWindow(&owner);
        // Declared before the window, which is built on a reference to it, so it is destroyed
        // after the window.
        const std::unique_ptr<CDialog> dialog = make();
        TemplateDialog window(*dialog, host, &owner);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int scale =
            qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariableIntValue("QT_SCALE_FACTOR") : 1;
        // Guards against a scaled run that did not take effect: with QT_SCALE_FACTOR=2 the ratio
        // must be 2, without the variable 1.
        QCOMPARE(window.devicePixelRatio(), static_cast<qreal>(scale));

        const std::vector<ControlTemplate>& controls = dialog->Template().controls;
        // Only direct children carrying a controlId count; other helper widgets in the window
        // would shift the indexes.
        std::vector<QWidget*> widgets;
        for (QObject* child : window.children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->property("controlId").isValid())
                widgets.push_back(widget);
        // A mismatch stops the test here, before controls[i] could be read for the wrong widget or
        // past the end.
        QCOMPARE(widgets.size(), controls.size());

        for (std::size_t i = 0; i < widgets.size(); ++i) {
            QWidget& control = *widgets[i];
            const QString what = QString::fromStdString(controls[i].text);
            QVERIFY2(window.rect().contains(control.geometry()), qPrintable(what));
            const TextPlace place = PlaceOfText(control);
            if (place.textWidth == 0)
                continue;
            QVERIFY2(place.textWidth <= place.rect.width(),
                     qPrintable(QStringLiteral("%1: %2 > %3").arg(what).arg(place.textWidth).arg(place.rect.width())));
            // Height is checked for a single line; wrapped labels get a further check of their
            // full height at the width they have.
            QVERIFY2(control.fontMetrics().height() <= place.rect.height(),
                     qPrintable(QStringLiteral("%1: %2 lines high").arg(what).arg(place.rect.height())));
            if (auto* label = qobject_cast<QLabel*>(&control); label && label->wordWrap())
                QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(what));
        }
        // Controls the template keeps apart stay apart.
        for (std::size_t i = 0; i < widgets.size(); ++i)
            for (std::size_t j = i + 1; j < widgets.size(); ++j)
                if (!TemplateRect(controls[i]).intersects(TemplateRect(controls[j])))
                    QVERIFY2(!widgets[i]->geometry().intersects(widgets[j]->geometry()),
                             qPrintable(QString::fromStdString(controls[i].text + " / " + controls[j].text)));
    }
};

QObject* MakeLayoutTest()
{
    // The caller takes ownership; main holds it in a unique_ptr while the class runs.
    return new LayoutTest;
}

#include "LayoutTest.moc"
