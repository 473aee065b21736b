// SPDX-License-Identifier: MIT
// The path mappings of the configuration files: listed, added and removed.
#include "CliOptions.h"
#include "CliSupport.h"
#include "Commands.h"

#include "framework/CException.h"
#include "settings/PathMappingFile.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// The file a change goes into: the user's, or with --system the first of the system's.
std::string FileToChange(bool system)
{
    if (system) {
        const std::vector<std::string> files = SystemPathMappingFiles();
        // front() of an empty vector is undefined, so an empty list has to end the command here.
        if (files.empty())
            throw CliExit(kExitBadInput,
                          "XDG_CONFIG_DIRS names no full path of a folder; set it or leave out --system");
        return files.front();
    }
    const std::string file = UserPathMappingFile();
    if (file.empty())
        throw CliExit(kExitBadInput, "neither XDG_CONFIG_HOME nor HOME names a folder for the configuration; set one");
    return file;
}

// Reading goes through here, as writing goes through Write, so that a CException leaves the
// command as a CliExit with the same kind and the same message.
std::string TextOf(const std::string& file)
{
    try {
        return PathMappingFileText(file);
    } catch (const CException& error) {
        throw CliExit(error.Kind(), error.what());
    }
}

// Takes the whole text of the file, not one line: both callers pass what TextOf read, with the one
// mapping changed in it.
void Write(const std::string& file, const std::string& text)
{
    try {
        WritePathMappingFile(file, text);
    } catch (const CException& error) {
        throw CliExit(error.Kind(), error.what());
    }
}

} // namespace

void AddPathsCommand(CLI::App& app)
{
    CLI::App* paths = app.add_subcommand("paths", "List, add and remove the path mappings of plans made on Windows");
    paths->footer(
        "A plan made on Windows names its files by Windows paths (C:\\jobs\\p001.eps, \\\\nas\\prepress\\p002.eps) "
        "and its output folder too (c:, D:\\out). A path mapping says in which Linux folder a Windows prefix is "
        "found here: a drive (C:\\), a folder on one (C:\\jobs) or a share (\\\\nas\\prepress). The mapping with "
        "the longest prefix covering a path is used; the prefix is matched without regard to letter case, and a "
        "backslash and a slash are the same separator in it. Below the mapping's folder, a name that does not "
        "exist as written is looked up without regard to letter case (two such names refuse the page, naming "
        "both).\n\n"
        "The mappings come from --map on the command line, then from the user's file "
        "$XDG_CONFIG_HOME/foliotag/paths.conf (~/.config/foliotag/paths.conf when XDG_CONFIG_HOME is not set), "
        "then from the system's files foliotag/paths.conf in each folder of $XDG_CONFIG_DIRS (/etc/xdg when it is "
        "not set); among equal prefixes the first one wins. A file holds one mapping a line, "
        "WINDOWS-PREFIX = LINUX-FOLDER, in UTF-8 without control characters; the folder is a full path; blank "
        "lines and lines starting with # are passed by; a file of more than 4 MiB is refused unread.\n\n"
        "The plan keeps its paths as they were read, so a plan opened, edited and saved here still opens on "
        "Windows. A file assigned here is stored as its Windows path when the plan's other pages hold Windows "
        "paths and a mapping covers the file; otherwise as its Linux path.");
    // Exactly one of list, add and remove has to follow, so a bare "foliotag paths" is refused by
    // the parser instead of quietly doing nothing.
    paths->require_subcommand(1);

    struct ListOptions {
        std::vector<std::string> maps;
    };
    // The callback runs when the command line is parsed, after AddPathsCommand has returned. The
    // options therefore live on the heap, and the lambda's copy of the shared_ptr keeps them
    // alive; a local struct held by reference would be gone by then. The same holds for add and
    // remove below.
    auto listed = std::make_shared<ListOptions>();
    CLI::App* list = paths->add_subcommand("list", "Print the path mappings in the order they are used");
    list->footer("One line each: WINDOWS-PREFIX=LINUX-FOLDER, then where it comes from. A line of a file that "
                 "cannot be read is named on stderr, and the exit status is then 2.");
    AddMapOption(*list, listed->maps);
    list->callback([listed] {
        // The mappings of the command line go in front of the configured ones, because among equal
        // prefixes the first one wins and the list is printed in the order of use.
        std::vector<PathMapping> mappings = CommandLineMappings(listed->maps);
        const LoadedMappings configured = ConfiguredPathMappings();
        mappings.insert(mappings.end(), configured.mappings.begin(), configured.mappings.end());
        for (const PathMapping& mapping : mappings)
            std::cout << PathMappingText(mapping) << "  (" << mapping.origin << ")\n";
        // Faults come after the mappings and on stderr, so one bad line in a file does not hide
        // the good ones, and a program reading stdout sees mappings alone.
        for (const std::string& fault : configured.faults)
            std::cerr << "foliotag: " << fault << '\n';
        // The CliExit carries no message, since the loop above has already printed each fault; it
        // only sets the exit status.
        if (!configured.faults.empty())
            throw CliExit(kExitBadInput);
    });

    struct AddOptions {
        std::vector<std::string> words;
        bool system = false;
        bool quiet = false;
    };
    auto added = std::make_shared<AddOptions>();
    CLI::App* add = paths->add_subcommand("add", "Add a path mapping, or replace the one of the same prefix");
    add->footer("Give the mapping as WINDOWS-PREFIX LINUX-FOLDER (a folder that is not a full path is taken from the "
                "current folder) or as one WINDOWS-PREFIX=LINUX-FOLDER. Other lines of the file stay as they are.");
    add->add_option("MAPPING", added->words, "WINDOWS-PREFIX LINUX-FOLDER, or WINDOWS-PREFIX=LINUX-FOLDER")
        ->required()
        ->expected(1, 2);
    add->add_flag("--system", added->system, "Change the system's file, for every user, instead of yours");
    AddQuietFlag(*add, added->quiet);
    add->callback([added] {
        // Both ways of writing a mapping are brought to one text, so ParsePathMapping alone judges
        // them. Given in /home/u, the two words C:\jobs and art become C:\jobs=/home/u/art. A
        // single word is passed on as typed, and its folder is not completed from the current
        // folder.
        const std::string text =
            added->words.size() == 2 ? added->words[0] + "=" + AbsolutePath(added->words[1]) : added->words[0];
        MappingProblem problem;
        const auto mapping = ParsePathMapping(text, problem);
        // The mapping is judged before the file is chosen or read, which is what makes "nothing
        // was changed" true for a bad one.
        if (!mapping)
            throw CliExit(kExitBadInput, problem.english + "; nothing was changed");
        const std::string file = FileToChange(added->system);
        // The file's present text is read, the mapping put into it, and the result written back
        // whole. A failure to read throws before anything is written.
        Write(file, WithPathMapping(TextOf(file), *mapping));
        Tell(added->quiet, file + ": " + PathMappingText(*mapping));
        // This check comes after the write and only prints a note, so a folder that is absent at
        // the moment does not make the command fail. stat follows symbolic links, so a link to a
        // folder counts as a folder.
        struct stat st {};
        if (::stat(mapping->linuxFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            std::cerr << "foliotag: " << mapping->linuxFolder
                      << " is no folder now; the mapping is kept for when it is there\n";
    });

    struct RemoveOptions {
        std::string prefix;
        bool system = false;
        bool quiet = false;
    };
    auto removed = std::make_shared<RemoveOptions>();
    CLI::App* remove = paths->add_subcommand("remove", "Remove the path mapping of a Windows prefix");
    remove->footer("The prefix is matched as the mappings match it: without regard to letter case or the kind of "
                   "slash. Other lines of the file stay as they are.");
    remove->add_option("PREFIX", removed->prefix, "The Windows prefix (C:\\jobs, \\\\nas\\prepress)")->required();
    remove->add_flag("--system", removed->system, "Change the system's file, for every user, instead of yours");
    AddQuietFlag(*remove, removed->quiet);
    remove->callback([removed] {
        const std::string file = FileToChange(removed->system);
        // WithoutPathMapping tells through count how many mappings it took out. With 0 the command
        // ends before Write, so the file is not rewritten for a prefix it does not hold. Just the
        // one chosen file is searched: a mapping in the system's file is not found unless --system
        // is given.
        std::size_t count = 0;
        const std::string text = WithoutPathMapping(TextOf(file), removed->prefix, count);
        if (count == 0)
            throw CliExit(kExitBadInput, file + ": holds no mapping of " + removed->prefix +
                                             "; foliotag paths list shows the mappings and their files");
        Write(file, text);
        Tell(removed->quiet, file + ": the mapping of " + removed->prefix + " removed");
    });
}
