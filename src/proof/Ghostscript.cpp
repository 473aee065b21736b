// SPDX-License-Identifier: MIT
#include "proof/Ghostscript.h"

#include "framework/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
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

} // namespace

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
    if (!Available() || file.empty() || width <= 0 || height <= 0)
        return {};
    // A name that begins with "/" or "./" is never an option, an @-file or a %device.
    const std::string name = file.front() == '/' ? file : "./" + file;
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
                                  "-sstdout=%stderr",
                                  "-sOutputFile=-",
                                  "-f",
                                  name};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The caller's options for the program do not reach it (they could turn its safe mode off).
    std::vector<char*> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, "GS_OPTIONS=", 11) != 0)
            env.push_back(*e);
    env.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, m_program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.Reset(); // the program holds its own copy; the end of its output is seen here
    if (spawned != 0)
        return {};

    std::string output;
    const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 + 64;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool finished = false;
    char buffer[65536];
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{readEnd.Get(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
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
    if (!finished)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return ParsePpm(output);
}
