// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The texts a run gives a person about one page, each naming the files and what to do.
namespace run_messages {
std::string CopyFailed(const std::string& source, const std::string& destination, int code);
// The copy of a page whose stored path names no file here, with the reason (PageRecord::m_pathNote).
std::string SourceNotHere(const std::string& source, const std::string& destination, const std::string& note);
std::string NotProcessable(const std::string& source, const std::string& destination);
std::string Unreadable(const std::string& source, int code);
std::string KeywordNotFound(const std::string& source, const std::string& keyword);
std::string LeftAsItWas(int row, const std::string& destination, int code);
std::string ReplacesSource(int row, int sourceRow, const std::string& destination);
std::string SameOutput(int row, int otherRow, const std::string& destination);
} // namespace run_messages
