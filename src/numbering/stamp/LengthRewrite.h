// SPDX-License-Identifier: MIT
// A page written again with bytes of another length in its PostScript (ASCII85 and JPEG data).
#pragma once

#include "eps/Splice.h"

#include <string>
#include <vector>

class PageBytes;

// The page with the splices made and every count their growth changes written again
// (eps/LengthCounts.h): the bytes from the first that differs to the new end written, the page
// cut or grown to its new size. false with refusal (counts the copy cannot follow; nothing is
// written then) or with the errno value of a failed read or write in error.
bool RewriteWithCounts(PageBytes& bytes, std::vector<Splice> splices, std::string& refusal, int& error);
