// SPDX-License-Identifier: MIT
#pragma once

#include "framework/CException.h"

#include <stdexcept>
#include <string>

// What the program's exit status tells its caller.
constexpr int kExitSuccess = 0;
constexpr int kExitPageMessage = 1; // the command ran, and at least one page got a message
constexpr int kExitBadInput = 2;    // bad usage or unreadable input; nothing was changed
constexpr int kExitCancelled = 130; // stopped by the person, as a shell reports an interrupt

// The exit status of a failure of kind. Every kind but Cancelled ends a command before it
// changed anything, and scripts test for that one status; the message says which kind it was.
int ExitStatus(ErrorKind kind);

// Ends a command early or with a status other than 0: main writes the message, when there is
// one, as "foliotag: <message>" on stderr and exits with the status.
class CliExit : public std::runtime_error {
public:
    explicit CliExit(int status, const std::string& message = {});
    // A failure of kind, with the status ExitStatus gives it.
    CliExit(ErrorKind kind, const std::string& message);
    int Status() const { return m_status; }

private:
    int m_status;
};

// The core's message of error, naming path in front when it names no file of its own (a
// refusal of text found before anything was written).
std::string NamingFile(const CException& error, const std::string& path);
