// SPDX-License-Identifier: MIT
#include "support/InChild.h"

#include <csignal>
#include <exception>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a check in a forked child and returns its report, empty for success, so that lasting
// changes such as dropped privileges stay out of the caller. The report comes through a pipe that
// is read to its end before waitpid; waiting first could hang on a report too long for the pipe.
// An alarm ends a blocked child.
std::string InChild(const std::function<std::string()>& check, unsigned seconds)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::alarm(seconds);
        std::string report;
        try {
            report = check();
        } catch (const std::exception& e) {
            report = std::string("unexpected exception: ") + e.what();
        }
        if (::write(pipeFds[1], report.data(), report.size()) < 0)
            ::_exit(3);
        ::_exit(report.empty() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[1024];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return report + (WTERMSIG(status) == SIGALRM ? " (blocked: the alarm ended it)"
                                                     : " (killed by signal " + std::to_string(WTERMSIG(status)) + ")");
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && report.empty()))
        return "child failed with status " + std::to_string(status);
    return report;
}

// The groups go before the user, since after setuid the process may no longer change them. A
// process that is not root is left as it is.
std::string DropPrivileges()
{
    constexpr uid_t kNobody = 65534;
    if (::geteuid() != 0)
        return {};
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return "cannot become an unprivileged user";
    return {};
}
