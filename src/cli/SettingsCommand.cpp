// SPDX-License-Identifier: MIT
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"

#include "framework/Archive.h"
#include "framework/CException.h"
#include "plan/CFoliotagDoc.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The settings writer replaces whatever stands at the name; the command line checks beforehand
// that it is a file it may replace, and says so otherwise.
void RequireWritable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // The file is replaced by a new one, which must never happen to a device or a pipe.
        if (!S_ISREG(st.st_mode))
            throw CliExit(kExitBadInput, path + ": is not a regular file, so not a settings file");
        if (::access(path.c_str(), W_OK) != 0)
            throw CliExit(kExitBadInput, path + ": cannot write the settings file: " + std::strerror(errno));
        return;
    }
    if (errno != ENOENT || ::access(FolderOf(path).c_str(), W_OK | X_OK) != 0)
        throw CliExit(kExitBadInput, path + ": cannot write the settings file: " + std::strerror(errno));
}

// Whether bytes hold a whole plan: the version, folder and prefix, the settings, the face
// name and as many pages as the count says.
bool HoldsAPlan(const std::string& bytes)
{
    try {
        CArchive archive(bytes, {});
        for (int i = 0; i < 3; ++i)
            archive.ReadString();
        for (int i = 0; i < 12; ++i) // the five floats and seven integers of the settings
            archive.ReadInt32();
        for (int i = 0; i < 8; ++i)
            archive.ReadByte();
        archive.ReadString();
        const std::uint32_t count = archive.ReadUInt32();
        if (count > CFoliotagDoc::kMaxPages)
            return false;
        for (std::uint32_t i = 0; i < 2 * count; ++i)
            archive.ReadString();
        return true;
    } catch (const CException&) {
        return false;
    }
}

// What an existing file is when it is plainly not a settings file: the settings writer
// rewrites the lines of whatever it is given, which would ruin a plan or a page. Empty when
// the file is empty, missing or text.
std::string OtherKindOfFile(const std::string& path)
{
    constexpr std::size_t kLooked = 4 << 20; // settings files are a few hundred bytes
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {};
    std::string bytes(kLooked, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    if (bytes.starts_with("%!") || bytes.starts_with("\xC5\xD0\xD3\xC6"))
        return "an EPS (PostScript) file";
    if (got < kLooked && HoldsAPlan(bytes))
        return "a plan file (.dai)";
    if (bytes.find('\0') != std::string::npos)
        return "a file that is not text";
    return {};
}

// A missing settings file would reset every setting to its default without a word; on the
// command line that is far more likely a mistyped name.
void RequireReadable(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw CliExit(kExitBadInput,
                      path + ": cannot read the settings file: " + std::strerror(errno) + "; the plan was not changed");
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular)
        throw CliExit(kExitBadInput,
                      path + ": is not a regular file, so not a settings file; the plan was not changed");
}

} // namespace

void AddSettingsCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        std::string file;
        bool force = false;
    };
    CLI::App* settings = app.add_subcommand("settings", "Export or load the number settings (.non file)");
    settings->footer("The settings are the number's placement, its border and its font.");
    settings->require_subcommand(1);
    const char* fileHelp = "The settings file; .non is added to a name without an extension";

    auto exported = std::make_shared<Options>();
    CLI::App* exportCommand = settings->add_subcommand("export", "Write the plan's settings into a settings file");
    exportCommand->footer(
        "Other sections of an existing file are kept; the plan is not changed. A plan, an EPS file or "
        "another file that is not text is not written into without --force.");
    AddPlanOption(*exportCommand, exported->plan);
    exportCommand->add_option("FILE", exported->file, fileHelp)->required();
    exportCommand->add_flag("--force", exported->force,
                            "Write into FILE even when it is a plan, an EPS file or another file that is not text");
    exportCommand->callback([exported] {
        ScriptedHost host = MakeCliHost();
        const auto doc = LoadPlan(host, exported->plan, PathMappingsFor({}));
        const std::string path = WithSettingsExtension(exported->file);
        RequireWritable(path);
        if (!exported->force) {
            const std::string kind = OtherKindOfFile(path);
            if (!kind.empty())
                throw CliExit(kExitBadInput, path + ": is " + kind +
                                                 ", not a settings file; nothing was written (name "
                                                 "another file, or add --force to write into this one)");
        }
        try {
            WriteSettingsFile(path, doc->m_numbering, doc->m_faceNameAsRead);
        } catch (const CException& error) {
            throw CliExit(error.Kind(), error.what());
        }
        // The write itself has succeeded here; a key that reads otherwise was changed beside the
        // export or cannot be kept in a settings file.
        if (const auto differs = ReadBackDifference(path, doc->m_numbering, doc->m_faceNameAsRead))
            throw CliExit(kExitBadInput, path + ": the settings file does not read back as written: " + *differs +
                                             "; export again, and if the same key is named again, that value "
                                             "cannot be kept in a settings file");
    });

    auto loaded = std::make_shared<Options>();
    CLI::App* loadCommand = settings->add_subcommand("load", "Set the plan's settings from a settings file");
    loadCommand->footer("A key of [position] or [font] the file lacks takes its default; the numbering options "
                        "(start, alignment, output names) are set only by the keys [numbering] holds, so a file "
                        "without that section leaves them as they were. Each value that cannot be read is named on "
                        "stderr by its key with the value used instead; so is a key of [numbering] not known here "
                        "(passed by) and a file without [numbering]. The plan is saved.");
    AddPlanOption(*loadCommand, loaded->plan);
    loadCommand->add_option("FILE", loaded->file, fileHelp)->required();
    loadCommand->callback([loaded] {
        ScriptedHost host = MakeCliHost();
        const auto doc = LoadPlanToChange(host, loaded->plan, PathMappingsFor({}));
        const std::string path = WithSettingsExtension(loaded->file);
        RequireReadable(path);
        for (const SettingsNote& note : doc->LoadSettings(path))
            std::cerr << path << ": " << note.english << '\n';
        SavePlan(*doc, loaded->plan);
    });
}
