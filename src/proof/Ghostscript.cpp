// SPDX-License-Identifier: MIT
#include "proof/Ghostscript.h"

#include "framework/UniqueFd.h"
#include "proof/RenderBudget.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string_view>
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

// The program's own folder: new, empty, reachable by this user only, gone with this object
// and everything the program left in it (links are removed, never followed).
class Sandbox {
public:
    explicit Sandbox(const std::string& base)
    {
        std::string pattern = base + "/foliotag-gs-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = std::move(pattern);
    }
    ~Sandbox()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    bool Made() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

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
                             const char* folder, std::uint64_t addressSpace)
{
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
    if (::setrlimit(RLIMIT_AS, &space) != 0 || ::setrlimit(RLIMIT_CORE, &none) != 0)
        ::_exit(127);
    ::execve(program, argv, envp);
    ::_exit(127);
}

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
    if (limits.budget != nullptr && limits.budget->Spent()) {
        outcome.end = RenderEnd::OverBudget;
        return outcome;
    }
    const Sandbox sandbox(m_temporaryBase);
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
    const pid_t pid = ::fork();
    if (pid == 0)
        StartChild(m_program.c_str(), argv.data(), envp.data(), in.Get(), writeEnd.Get(), err.Get(),
                   sandbox.Path().c_str(), limits.addressSpace);
    writeEnd.Reset(); // the program holds its own copy; the end of its output is seen here
    if (pid < 0)
        return outcome;

    std::string output;
    const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 + 64;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.timeoutSeconds);
    auto charged = std::chrono::steady_clock::now();
    // Often enough that a spent budget stops every running render soon after.
    constexpr int kBudgetSliceMs = 100;
    bool finished = false;
    outcome.end = RenderEnd::Failed;
    char buffer[65536];
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (limits.budget != nullptr) {
            const bool left = limits.budget->Charge(now - charged);
            charged = now;
            if (!left) {
                outcome.end = RenderEnd::OverBudget;
                break;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (left.count() <= 0) {
            outcome.end = RenderEnd::TimedOut;
            break;
        }
        pollfd fd{readEnd.Get(), POLLIN, 0};
        const int wait = limits.budget != nullptr ? std::min<int>(kBudgetSliceMs, static_cast<int>(left.count()))
                                                  : static_cast<int>(left.count());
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
    int status = 0;
    // A program that closed its output is still held to the limits until it exits.
    while (finished) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            finished = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = std::chrono::steady_clock::now();
        const bool spent = limits.budget != nullptr && !limits.budget->Charge(now - charged);
        charged = now;
        if (spent || now >= deadline) {
            outcome.end = spent ? RenderEnd::OverBudget : RenderEnd::TimedOut;
            finished = false;
        }
    }
    if (!finished) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (limits.budget != nullptr)
        limits.budget->Charge(std::chrono::steady_clock::now() - charged);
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
