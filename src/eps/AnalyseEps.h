// SPDX-License-Identifier: MIT
#pragma once

#include "eps/PageRecord.h"
#include "framework/FileLock.h"

#include <chrono>
#include <string>

class BlockReader;

// The header of an EPS file read into page's analysed members, which start as ResetAnalysis
// leaves them; a malformed header keeps what was read before the fault. A read that failed, or
// memory that ran out, leaves its errno value in m_readError. Never throws.
void AnalyseEps(BlockReader& reader, PageRecord& page);

// The same for the file at path: one that cannot be opened or is empty is left reset, with the
// reason it could not be read in m_readError. The file is read under a shared lock, beside other
// readers; a file another program holds exclusively is waited for up to wait (EWOULDBLOCK after).
void AnalyseEpsFile(const std::string& path, PageRecord& page, std::chrono::milliseconds wait = TurnWait());
