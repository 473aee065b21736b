// SPDX-License-Identifier: MIT
#pragma once

#include "framework/ExclusiveFile.h"

#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// A child process that opens a file as Foliotag does (exclusively, or shared with readers as a
// reader does) and holds it until released or destroyed.
class OtherProcessHolder {
public:
    // Returns only after the child has reported, so Held() is settled from then on.
    OtherProcessHolder(const std::string& path, bool writable, Sharing sharing = Sharing::None)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::alarm(60);
            ExclusiveFile file;
            const char held = file.Open(path, writable, {}, sharing) ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(2);
            char done = 0;
            // Blocks with the file still open until Release writes its byte; the exit after it
            // closes the file.
            if (::read(m_release[0], &done, 1) < 0)
                ::_exit(2);
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        // A child that dies before it reports gives end of file here, as this process's own write
        // end is already closed, and m_held becomes false.
        m_held = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~OtherProcessHolder() { Release(); }
    OtherProcessHolder(const OtherProcessHolder&) = delete;
    OtherProcessHolder& operator=(const OtherProcessHolder&) = delete;

    bool Held() const { return m_held; }

    void Release()
    {
        if (m_pid <= 0)
            return;
        const char done = 'x';
        // If the byte cannot be sent, the child is killed, or the waitpid below would wait for it
        // until its alarm.
        if (::write(m_release[1], &done, 1) != 1)
            ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_release[0]);
        ::close(m_release[1]);
        // Makes the destructor's call do nothing after an explicit Release.
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    bool m_held = false;
};
