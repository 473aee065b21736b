// SPDX-License-Identifier: MIT
#include "GuiTests.h"

#include <QTest>

class WorkflowTest : public QObject {
    Q_OBJECT
};

QObject* MakeWorkflowTest() { return new WorkflowTest; }

#include "WorkflowTest.moc"
