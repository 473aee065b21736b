// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <csignal>
#include <stop_token>
#include <thread>

// SIGTERM, SIGINT and SIGHUP (those not ignored), while the object lives, as a stop of the work rather than the
// end of the process: the work ends its children, removes its files and returns, so that a
// killed command leaves nothing running and nothing behind. Made on the main thread before
// any other thread starts, as the threads take its signal mask. A second signal ends the
// process at once, with the same status.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    std::stop_token Token() const { return m_stop.get_token(); }
    // The signal that asked the stop; 0 while none did.
    int Received() const { return m_received.load(); }
    // "SIGTERM" for SIGTERM.
    static const char* Name(int signal);

private:
    void Watch(int signals, int quit);

    sigset_t m_kept{};
    std::stop_source m_stop;
    std::atomic<int> m_received{0};
    int m_quit = -1;
    std::thread m_watcher;
};
