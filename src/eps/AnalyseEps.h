// SPDX-License-Identifier: MIT
#pragma once

#include "eps/PageRecord.h"

#include <string>

class BlockReader;

// The header of an EPS file read into page's analysed members, which start as ResetAnalysis
// leaves them; a malformed header keeps what was read before the fault. A read that failed, or
// memory that ran out, leaves its errno value in m_readError. Never throws.
void AnalyseEps(BlockReader& reader, PageRecord& page);

// The same for the file at path: one that cannot be opened or is empty is left reset, with the
// reason it could not be read in m_readError. A file another program holds for a moment is
// waited for (TurnWait).
void AnalyseEpsFile(const std::string& path, PageRecord& page);
