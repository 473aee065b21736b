// SPDX-License-Identifier: MIT
#include "CliSupport.h"
#include "Commands.h"

#include "framework/Format.h"
#include "plan/CFoliotagDoc.h"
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

// The settings writer gives up silently on a file it cannot write; the command line checks
// beforehand so that it can say so.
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

// The value a float has after a trip through the file's "%f" text.
float ThroughFileText(float value)
{
    float read = value;
    std::sscanf(StringPrintf("%f", static_cast<double>(value)).c_str(), "%f", &read);
    return read;
}

// Whether the file now gives back the plan's settings: a write that stopped halfway (a full
// disk) leaves keys missing or old.
bool ReadsBack(const CFoliotagDoc& doc, const std::string& path)
{
    ScriptedHost host;
    CFoliotagDoc written(host);
    written.LoadSettings(path);
    CFoliotagDoc expected(host);
    expected.m_placementMode = doc.m_placementMode;
    expected.m_vertY = ThroughFileText(doc.m_vertY);
    expected.m_leftX = ThroughFileText(doc.m_leftX);
    expected.m_centerX = ThroughFileText(doc.m_centerX);
    expected.m_rightX = ThroughFileText(doc.m_rightX);
    expected.m_numberFont = doc.m_numberFont;
    expected.m_pointSize = doc.m_pointSize;
    expected.m_borderPercent = ThroughFileText(doc.m_borderPercent);
    return SettingsJson(written) == SettingsJson(expected);
}

} // namespace

void AddSettingsCommand(CLI::App& app)
{
    struct Options {
        std::string plan;
        std::string file;
    };
    CLI::App* settings = app.add_subcommand("settings", "Export or load the number settings (.non file)");
    settings->footer("The settings are the number's placement, its border and its font.");
    settings->require_subcommand(1);
    const char* fileHelp = "The settings file; .non is added to a name without an extension";

    auto exported = std::make_shared<Options>();
    CLI::App* exportCommand = settings->add_subcommand("export", "Write the plan's settings into a settings file");
    exportCommand->footer("Other sections of an existing file are kept; the plan is not changed.");
    exportCommand->add_option("PLAN", exported->plan, "The plan file (.dai)")->required();
    exportCommand->add_option("FILE", exported->file, fileHelp)->required();
    exportCommand->callback([exported] {
        ScriptedHost host = MakeCliHost();
        const auto doc = OpenPlan(host, exported->plan);
        const std::string path = WithSettingsExtension(exported->file);
        RequireWritable(path);
        doc->WriteSettings(path);
        if (!ReadsBack(*doc, path))
            throw CliExit(kExitBadInput, path + ": writing the settings file failed; check the folder and the "
                                                "free space");
    });

    auto loaded = std::make_shared<Options>();
    CLI::App* loadCommand = settings->add_subcommand("load", "Set the plan's settings from a settings file");
    loadCommand->footer("A key the file lacks takes its default. The plan is saved.");
    loadCommand->add_option("PLAN", loaded->plan, "The plan file (.dai)")->required();
    loadCommand->add_option("FILE", loaded->file, fileHelp)->required();
    loadCommand->callback([loaded] {
        ScriptedHost host = MakeCliHost();
        const auto doc = OpenPlan(host, loaded->plan);
        const std::string path = WithSettingsExtension(loaded->file);
        RequireReadable(path);
        doc->LoadSettings(path);
        SavePlan(*doc, loaded->plan);
    });
}
