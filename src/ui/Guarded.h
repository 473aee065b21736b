// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class Host;

// Runs work; a failure that escapes it (memory running out above all) becomes a message box
// instead of ending the program with every open plan. true when work ran to its end. A file
// system that gave no locks meanwhile is told of once, after it (NoLocksNote).
bool RunGuarded(Host& host, const std::function<void()>& work);
