// SPDX-License-Identifier: MIT
#include "proof/Ghostscript.h"

#include "framework/UniqueFd.h"
#include "proof/RenderBudget.h"
#include "proof/RenderFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// "P6 W H 255" and the RGB bytes; empty when the header is not that.
Raster ParsePpm(const std::string& bytes)
{
    std::size_t at = 2;
    if (bytes.compare(0, 2, "P6") != 0)
        return {};
    long numbers[3] = {0, 0, 0};
    for (long& number : numbers) {
        while (at < bytes.size() && (bytes[at] == '#' || std::isspace(static_cast<unsigned char>(bytes[at])))) {
            if (bytes[at] == '#') {
                at = bytes.find('\n', at);
                if (at == std::string::npos)
                    return {};
            }
            ++at;
        }
        const std::size_t start = at;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) && at - start < 8)
            number = number * 10 + (bytes[at++] - '0');
        if (at == start)
            return {};
    }
    ++at;
    if (numbers[2] != 255 || numbers[0] <= 0 || numbers[1] <= 0)
        return {};
    const auto size = static_cast<std::size_t>(numbers[0]) * static_cast<std::size_t>(numbers[1]) * 3;
    if (bytes.size() < at || bytes.size() - at < size)
        return {};
    Raster raster;
    raster.width = static_cast<int>(numbers[0]);
    raster.height = static_cast<int>(numbers[1]);
    raster.channels = 3;
    raster.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return raster;
}

// The caller's environment without what could turn the program's safe mode off or point it
// at another temporary or home folder, and the sandbox as those.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& inherited, const std::string& sandbox)
{
    std::vector<std::string> env = inherited;
    for (const char* name : {"TMPDIR=", "TEMP=", "TMP=", "HOME=", "PWD="})
        env.push_back(name + sandbox);
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void StartChild(const char* program, char* const* argv, char* const* envp, int in, int out, int err,
                             const char* folder, std::uint64_t addressSpace, rlim_t processorSeconds, pid_t parent)
{
    // A group of its own, so that what it starts is ended with it and a signal meant for the
    // proof's terminal is not taken as its own; and its end when the thread that started it
    // dies, also when that happened before the request took effect.
    if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(127);
    // The signals the proof keeps back for its own stop.
    sigset_t unblocked;
    ::sigemptyset(&unblocked);
    if (::pthread_sigmask(SIG_SETMASK, &unblocked, nullptr) != 0)
        ::_exit(127);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
        ::_exit(127);
    // Every other descriptor, also those a parent left open without close-on-exec.
    if (::close_range(3, ~0U, 0) != 0) {
        rlimit files{};
        const rlim_t last =
            ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY ? files.rlim_cur : 65536;
        for (rlim_t fd = 3; fd < last; ++fd)
            ::close(static_cast<int>(fd));
    }
    if (::chdir(folder) != 0)
        ::_exit(127);
    const rlimit space{addressSpace, addressSpace};
    const rlimit none{0, 0};
    // SIGXCPU at the soft limit, SIGKILL a second later should it be caught.
    const rlimit processor{processorSeconds, processorSeconds + 1};
    if (::setrlimit(RLIMIT_AS, &space) != 0 || ::setrlimit(RLIMIT_CORE, &none) != 0 ||
        ::setrlimit(RLIMIT_CPU, &processor) != 0)
        ::_exit(127);
    ::execve(program, argv, envp);
    ::_exit(127);
}

// The started program: its process group ended and the program waited for when the render
// ends in any way, an exception included, so that nothing it started outlives the render.
class RenderProcess {
public:
    explicit RenderProcess(pid_t pid) : m_pid(pid)
    {
        // Also here, so that the group is there before anything is sent to it; it fails
        // harmlessly once the program has set it itself and started.
        ::setpgid(m_pid, m_pid);
    }
    ~RenderProcess() { End(); }
    RenderProcess(const RenderProcess&) = delete;
    RenderProcess& operator=(const RenderProcess&) = delete;

    // True once the program has exited; it is not waited for, so its id cannot be given to
    // another process before End.
    bool Exited() const
    {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == m_pid;
    }
    // Ends the group (whatever is left of it) and waits for the program; its wait status.
    int End()
    {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
        return m_status;
    }

private:
    pid_t m_pid;
    int m_status = 0;
};

// A name the program takes as itself, never as a pattern: its file permissions read "*" and
// "?" as wildcards.
bool LiteralForPermissions(const std::string& path)
{
    return path.find_first_of("*?\\") == std::string::npos;
}

} // namespace

Ghostscript::Ghostscript(std::string program) : m_program(std::move(program))
{
    // Read here, on the thread that makes the object, never on the threads that render.
    const char* base = std::getenv("TMPDIR");
    m_temporaryBase = base != nullptr && base[0] == '/' ? base : "/tmp";
    static constexpr std::string_view kReplaced[] = {"GS_OPTIONS=", "TMPDIR=", "TEMP=", "TMP=", "HOME=", "PWD="};
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string_view name : kReplaced)
            replaced = replaced || entry.starts_with(name);
        if (!replaced)
            m_environment.emplace_back(entry);
    }
}

Ghostscript Ghostscript::Find()
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        // An empty entry is the current folder, which is not searched for a program to run.
        if (!folder.empty() && folder.front() == '/' && IsExecutableFile(folder + "/gs"))
            return Ghostscript(folder + "/gs");
        if (colon == std::string_view::npos)
            return Ghostscript();
        rest.remove_prefix(colon + 1);
    }
}

Raster Ghostscript::Render(const std::string& file, int width, int height, int timeoutSeconds) const
{
    RenderLimits limits;
    limits.timeoutSeconds = timeoutSeconds;
    return Render(file, width, height, limits).picture;
}

RenderOutcome Ghostscript::Render(const std::string& file, int width, int height, const RenderLimits& limits) const
{
    RenderOutcome outcome;
    if (!Available()) {
        outcome.end = RenderEnd::NotStarted;
        return outcome;
    }
    if (file.empty() || width <= 0 || height <= 0)
        return outcome;
    if (limits.stop.stop_requested()) {
        outcome.end = RenderEnd::Stopped;
        return outcome;
    }
    if (limits.budget != nullptr && limits.budget->Spent()) {
        outcome.end = RenderEnd::OverBudget;
        return outcome;
    }
    const RenderFolder sandbox(m_temporaryBase);
    if (!sandbox.Made())
        return outcome;
    // The program works in the sandbox: a relative name is made absolute first.
    std::string page = file;
    if (page.front() != '/') {
        std::error_code error;
        page = (std::filesystem::current_path(error) / file).string();
        if (error)
            return outcome;
    }
    // A name its permissions would read as a pattern is reached through a link in the sandbox,
    // which the program may read anyway.
    if (!LiteralForPermissions(page)) {
        const std::string link = sandbox.Path() + "/page.eps";
        if (::symlink(page.c_str(), link.c_str()) != 0)
            return outcome;
        page = link;
    }
    std::vector<std::string> args{m_program,
                                  "-q",
                                  "-dSAFER",
                                  "-dBATCH",
                                  "-dNOPAUSE",
                                  "-dNOPROMPT",
                                  "-dEPSFitPage",
                                  "-dTextAlphaBits=4",
                                  "-dGraphicsAlphaBits=4",
                                  "-sDEVICE=ppmraw",
                                  "-r72",
                                  "-g" + std::to_string(width) + "x" + std::to_string(height),
                                  "--permit-file-read=" + page,
                                  "-sstdout=%stderr",
                                  "-sOutputFile=-",
                                  "-f",
                                  page};
    std::vector<std::string> env = ChildEnvironment(m_environment, sandbox.Path());
    const std::vector<char*> argv = Pointers(args);
    const std::vector<char*> envp = Pointers(env);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return outcome;
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    const UniqueFd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const UniqueFd err(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!in.IsOpen() || !err.IsOpen())
        return outcome;
    int processorSeconds = std::max(limits.timeoutSeconds, 0);
    if (limits.budget != nullptr)
        processorSeconds = std::min(processorSeconds, limits.budget->LeftSeconds());
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        StartChild(m_program.c_str(), argv.data(), envp.data(), in.Get(), writeEnd.Get(), err.Get(),
                   sandbox.Path().c_str(), limits.addressSpace, static_cast<rlim_t>(processorSeconds) + 1, parent);
    writeEnd.Reset(); // the program holds its own copy; the end of its output is seen here
    if (pid < 0)
        return outcome;
    RenderProcess process(pid);

    std::string output;
    const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 + 64;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.timeoutSeconds);
    auto charged = std::chrono::steady_clock::now();
    // Often enough that a spent budget or a stop ends every running render soon after.
    constexpr int kBudgetSliceMs = 100;
    const bool sliced = limits.budget != nullptr || limits.stop.stop_possible();
    // The budget charged up to now; false when it is spent or a stop was asked.
    const auto goOn = [&](std::chrono::steady_clock::time_point now) {
        if (limits.stop.stop_requested()) {
            outcome.end = RenderEnd::Stopped;
            return false;
        }
        if (limits.budget == nullptr)
            return true;
        const bool left = limits.budget->Charge(now - charged);
        charged = now;
        if (!left)
            outcome.end = RenderEnd::OverBudget;
        return left;
    };
    bool finished = false;
    outcome.end = RenderEnd::Failed;
    char buffer[65536];
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (!goOn(now))
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (left.count() <= 0) {
            outcome.end = RenderEnd::TimedOut;
            break;
        }
        pollfd fd{readEnd.Get(), POLLIN, 0};
        const int wait =
            sliced ? std::min<int>(kBudgetSliceMs, static_cast<int>(left.count())) : static_cast<int>(left.count());
        const int ready = ::poll(&fd, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        const ssize_t n = ::read(readEnd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            finished = n == 0;
            break;
        }
        // A program that writes far more than one picture is stopped.
        if (output.size() + static_cast<std::size_t>(n) > expected * 2)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    readEnd.Reset();
    // A program that closed its output is still held to the limits until it exits.
    while (finished && !process.Exited()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = std::chrono::steady_clock::now();
        if (!goOn(now)) {
            finished = false;
        } else if (now >= deadline) {
            outcome.end = RenderEnd::TimedOut;
            finished = false;
        }
    }
    const int status = process.End();
    if (limits.budget != nullptr)
        limits.budget->Charge(std::chrono::steady_clock::now() - charged);
    if (limits.stop.stop_requested()) {
        outcome.end = RenderEnd::Stopped;
        return outcome;
    }
    // Its processor time spent: the time limit, kept by the system.
    if (finished && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        outcome.end = RenderEnd::TimedOut;
        return outcome;
    }
    // 127 is what the child here exits with when the program cannot be run, and what a shell
    // (a wrapper script in its place) exits with when the program it runs is not there.
    if (finished && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        outcome.end = RenderEnd::NotStarted;
        return outcome;
    }
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return outcome;
    outcome.picture = ParsePpm(output);
    outcome.end = outcome.picture.Empty() ? RenderEnd::Failed : RenderEnd::Drawn;
    return outcome;
}

void Ghostscript::RemoveAbandonedFolders() const
{
    RemoveAbandonedRenderFolders(m_temporaryBase);
}
