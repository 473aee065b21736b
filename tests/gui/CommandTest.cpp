// SPDX-License-Identifier: MIT
#include "GuiTests.h"

#include <QTest>

class CommandTest : public QObject {
    Q_OBJECT
};

QObject* MakeCommandTest() { return new CommandTest; }

#include "CommandTest.moc"
