// SPDX-License-Identifier: MIT
#include "StopSignals.h"

#include "framework/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

namespace {

// One ignored when the process started (as nohup ignores SIGHUP) stays ignored.
sigset_t StopSet()
{
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            ::sigaddset(&set, signal);
    }
    return set;
}

} // namespace

// The signals are blocked before the descriptor and the thread exist, so one arriving in between
// stays pending for the watcher to read; the watcher inherits the mask.
StopSignals::StopSignals()
{
    const sigset_t set = StopSet();
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, &m_kept); error != 0)
        throw std::system_error(error, std::generic_category(), "blocking the stop signals");
    // Both descriptors close themselves if a step below throws; only a started watcher ends that.
    UniqueFd signals(::signalfd(-1, &set, SFD_CLOEXEC));
    UniqueFd quit(::eventfd(0, EFD_CLOEXEC));
    try {
        if (!signals.IsOpen() || !quit.IsOpen())
            throw std::system_error(errno, std::generic_category(), "watching the stop signals");
        m_quit = quit.Get();
        m_watcher = std::thread([this, fd = signals.Get(), q = quit.Get()] { Watch(fd, q); });
    } catch (...) {
        ::pthread_sigmask(SIG_SETMASK, &m_kept, nullptr);
        throw;
    }
    // Watch closes the signal descriptor and the destructor closes m_quit, so neither may be
    // closed here.
    signals.Release();
    quit.Release();
}

StopSignals::~StopSignals()
{
    const std::uint64_t one = 1;
    while (::write(m_quit, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // The watcher polls m_quit until it ends, so the descriptor is closed only after the join.
    m_watcher.join();
    ::close(m_quit);
    // One that came after the watcher ended is the process's end, as it would have been.
    ::pthread_sigmask(SIG_SETMASK, &m_kept, nullptr);
}

void StopSignals::Watch(int signals, int quit)
{
    const UniqueFd own(signals);
    while (true) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {quit, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Quit is looked at first: a signal pending at the same moment stays unread and takes
        // effect once the destructor restores the mask.
        if (fds[1].revents != 0)
            return;
        signalfd_siginfo info{};
        if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            continue;
        const int signal = static_cast<int>(info.ssi_signo);
        int none = 0;
        // The exchange succeeds only while m_received is 0, so the first signal is kept. SIGTERM
        // (15) and then SIGINT exits with 128 + 15 = 143.
        if (!m_received.compare_exchange_strong(none, signal))
            ::_exit(128 + m_received.load());
        // Comes after m_received is set, so whoever sees the stop can already ask which signal it
        // was.
        m_stop.request_stop();
    }
}

const char* StopSignals::Name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}
