// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>
#include <utility>
#include <vector>

// Every test class of the binary, by name, from the class list in CMakeLists.txt; each class's file
// defines its QObject* Make<Class>().
const std::vector<std::pair<const char*, std::function<QObject*()>>>& GuiTestClasses();
