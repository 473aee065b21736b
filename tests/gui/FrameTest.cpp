// SPDX-License-Identifier: MIT
#include "GuiTests.h"

#include <QTest>

class FrameTest : public QObject {
    Q_OBJECT
};

QObject* MakeFrameTest() { return new FrameTest; }

#include "FrameTest.moc"
