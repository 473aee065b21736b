// SPDX-License-Identifier: MIT
#include "CliExit.h"

// Maps a failure's kind to the exit status, 130 for Cancelled and 2 otherwise, which CliExit
// carries with its message to whoever catches it.
int ExitStatus(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Usage:
    case ErrorKind::File:
    case ErrorKind::Format:
    case ErrorKind::System:
    case ErrorKind::Resource:
        return kExitBadInput;
    case ErrorKind::Cancelled:
        return kExitCancelled;
    }
    return kExitBadInput;
}

CliExit::CliExit(int status, const std::string& message) : std::runtime_error(message), m_status(status) {}

CliExit::CliExit(ErrorKind kind, const std::string& message) : CliExit(ExitStatus(kind), message) {}

std::string NamingFile(const CException& error, const std::string& path)
{
    // An error that already names a file is not prefixed again.
    if (!error.File().empty())
        return error.what();
    return path + ": " + error.what();
}
