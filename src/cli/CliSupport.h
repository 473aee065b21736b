// SPDX-License-Identifier: MIT
// What every command uses, one subject a header: how a command ends (CliExit.h), the host of
// the command line (CliHost.h), its path mappings (CommandMappings.h), reading and saving its
// plan (PlanAccess.h), its output in text or JSON (Formatter.h) and its progress (ProgressLine.h).
#pragma once

#include "CliExit.h"
#include "CliHost.h"
#include "CommandMappings.h"
#include "Formatter.h"
#include "PlanAccess.h"
#include "ProgressLine.h"
