// SPDX-License-Identifier: MIT
#include "GuiTests.h"

#include <QTest>

class DialogTest : public QObject {
    Q_OBJECT
};

QObject* MakeDialogTest() { return new DialogTest; }

#include "DialogTest.moc"
