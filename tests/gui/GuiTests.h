// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>
#include <utility>
#include <vector>

// Every test class of the binary, by name.
const std::vector<std::pair<const char*, std::function<QObject*()>>>& GuiTestClasses();

QObject* MakeListViewTest();
QObject* MakeDialogTest();
QObject* MakeFrameTest();
QObject* MakeCommandTest();
QObject* MakeWorkflowTest();
QObject* MakeLayoutTest();
QObject* MakeLongPathTest();
QObject* MakeDailyUseTest();
