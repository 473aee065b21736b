// SPDX-License-Identifier: MIT
#pragma once

#include "framework/ScriptedHost.h"

// A host for the command line: every message box is written to stderr as it is shown (its
// text as it stands, followed by a line break) and recorded in messages; a dialog without a
// queued script is cancelled.
ScriptedHost MakeCliHost();
