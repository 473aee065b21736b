// SPDX-License-Identifier: MIT
// The lock-key indicators: lit as the keyboard's lights are where the window system tells them
// (ctest runs this class on X11 under Xvfb too), hidden where it does not.
#include "GuiSupport.h"
#include "GuiTests.h"
#include "app/CFoliotagApp.h"
#include "app/CMainFrame.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTest>

// The X headers come last: their macros would clash with Qt's names.
#include <X11/XKBlib.h>

namespace {

Display* X11Display()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

void LockCaps(Display* display, bool on)
{
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(display, False);
}

} // namespace

class IndicatorTest : public QObject {
    Q_OBJECT
private slots:
    void IndicatorsShowTheLightsOrNothing()
    {
        RunningApp running;
        QVERIFY(running.StartWithNewPlan(0));
        CMainFrame& frame = running.Frame();
        const std::vector<QLabel*> indicators = frame.Indicators();
        QCOMPARE(indicators.size(), 4u);
        QLabel* caps = indicators[1];
        QCOMPARE(caps->text(), QStringLiteral("CAP"));

        Display* display = X11Display();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QVERIFY(!display);
            for (QLabel* indicator : indicators)
                QVERIFY(!indicator->isVisibleTo(&frame));
            return;
        }
        QVERIFY(display);
        for (QLabel* indicator : indicators)
            QVERIFY(indicator->isVisibleTo(&frame));
        LockCaps(display, true);
        // Any key brings the indicators up to date.
        QTest::keyClick(&frame, Qt::Key_Shift);
        QTRY_VERIFY(caps->isEnabled());
        LockCaps(display, false);
        QTest::keyClick(&frame, Qt::Key_Shift);
        QTRY_VERIFY(!caps->isEnabled());
    }
};

QObject* MakeIndicatorTest()
{
    return new IndicatorTest;
}

#include "IndicatorTest.moc"
