// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QDialog;

// Every modal dialog of the program runs through here, so that a test can reach each one as
// soon as it is shown, whoever opened it.
int ExecModal(QDialog& dialog);

// Called with each modal dialog once its event loop runs; the hook may fill it in and close it.
void SetModalHook(std::function<void(QDialog&)> hook);
