// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The system's English text for an errno value, as strerror gives it, but safe on any thread:
// the text is the caller's own copy.
std::string ErrorText(int code);
