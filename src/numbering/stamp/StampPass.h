// SPDX-License-Identifier: MIT
// The stamp's pass over one page's bytes: the image found, the masks made, the numbers drawn.
#pragma once

#include "numbering/stamp/PageBytes.h"
#include "numbering/stamp/Stamp.h"

#include <string>

// The request's numbers drawn into bytes; the messages name copyPath as the copy.
StampOutcome StampPass(const StampRequest& request, const std::string& copyPath, PageBytes& bytes);
