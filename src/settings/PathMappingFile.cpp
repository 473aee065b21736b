// SPDX-License-Identifier: MIT
#include "settings/PathMappingFile.h"

#include "framework/AtomicFile.h"
#include "framework/CException.h"
#include "framework/Cp932.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Finds, reads and edits the files that map Windows prefixes to folders here. Loading goes from
// the file locations through the text to its lines, collecting mappings and faults in one
// LoadedMappings, where the order of reading is the order of precedence. Editing works on text
// alone: WithPathMapping and WithoutPathMapping return a new text, which reaches the disk only
// through WritePathMappingFile. The name below starts with a slash because it is appended directly
// to a folder.
constexpr const char* kFileName = "/foliotag/paths.conf";
// Every command reads the files: one far larger than any list of mappings is refused unread.
constexpr FileBound kMappingFileBound{"a path-mapping file", "パスの対応のファイル", 4u << 20};

std::string Environment(const char* name)
{
    // getenv gives null for an unset variable, which a std::string cannot be built from; unset and
    // empty thus look the same to callers.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HomeFolder()
{
    if (std::string home = Environment("HOME"); !home.empty())
        return home;
    // Used when HOME is unset or empty. The entry belongs to the C library, so its folder is
    // copied into the returned string.
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        return user->pw_dir;
    return {};
}

// The lines of text without their line feeds (a CR before one stays); the last may be unended.
std::vector<std::string_view> RawLines(std::string_view text)
{
    // The views point into text, which must outlive them. "a\n\nb\n" gives "a", "" and "b": a
    // final line feed adds no empty line.
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        // A failed find returns the largest size_t, so min turns it into the end of the text.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string_view WithoutCr(std::string_view line)
{
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

bool IsNoMapping(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    // The npos test must come first, as it guards the index. A "#" after other text does not make
    // the line a comment.
    return first == std::string_view::npos || line[first] == '#';
}

// The mapping a line holds, when it holds one that parses.
std::optional<PathMapping> LineMapping(std::string_view line)
{
    // Without this, the CR of a CR LF ending would be handed to the parser as part of the folder.
    line = WithoutCr(line);
    if (IsNoMapping(line))
        return std::nullopt;
    // A line that does not parse counts as holding no mapping, so the editing functions keep it.
    MappingProblem ignored;
    return ParsePathMapping(line, ignored);
}

} // namespace

std::string UserPathMappingFile()
{
    if (std::string config = Environment("XDG_CONFIG_HOME"); config.starts_with('/'))
        return config + kFileName;
    const std::string home = HomeFolder();
    // With no home folder known the path is empty, which ConfiguredPathMappings takes as no user
    // file.
    return home.empty() ? std::string() : home + "/.config" + kFileName;
}

std::vector<std::string> SystemPathMappingFiles()
{
    std::string dirs = Environment("XDG_CONFIG_DIRS");
    if (dirs.empty())
        dirs = "/etc/xdg";
    std::vector<std::string> files;
    std::size_t at = 0;
    // "/a:/b" is read at 0 and 3, and ends when at becomes 6. A trailing colon yields an empty
    // name, dropped by the test below. A list with no full path in it gives no files at all, since
    // the default applies only to an empty variable.
    while (at <= dirs.size()) {
        const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = dirs.substr(at, colon - at);
        // The rule of these folders: a folder that is not a full path is passed by.
        if (dir.starts_with('/'))
            files.push_back(dir + kFileName);
        at = colon + 1;
    }
    return files;
}

void ReadPathMappingText(const std::string& file, std::string_view text, LoadedMappings& into)
{
    const std::vector<std::string_view> lines = RawLines(text);
    // Blank and comment lines are counted too, so the number in a fault matches what an editor
    // shows.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string where = file + ":" + std::to_string(i + 1);
        const std::string_view line = WithoutCr(lines[i]);
        if (IsNoMapping(line))
            continue;
        // Comments have been passed by already, so only a line meant as a mapping is faulted for
        // its encoding.
        if (!IsValidUtf8(line)) {
            into.faults.push_back(where + ": the line is not UTF-8 text; write it again in UTF-8");
            into.japaneseFaults.push_back(file + " の " + std::to_string(i + 1) +
                                          " 行目が UTF-8 ではありません。UTF-8 で書き直してください");
            continue;
        }
        MappingProblem problem;
        auto mapping = ParsePathMapping(line, problem);
        if (!mapping) {
            into.faults.push_back(where + ": " + problem.english);
            into.japaneseFaults.push_back(file + " の " + std::to_string(i + 1) + " 行目: " + problem.japanese);
            continue;
        }
        mapping->origin = where;
        // Appended, never cleared, so that several files can be read into the same object.
        into.mappings.push_back(*std::move(mapping));
    }
}

void ReadPathMappingFile(const std::string& file, LoadedMappings& into)
{
    try {
        const std::string text = PathMappingFileText(file);
        ReadPathMappingText(file, text, into);
    } catch (const CException& error) {
        // The error becomes a fault instead of leaving the function, so one unreadable file does
        // not stop the others from loading.
        into.faults.emplace_back(error.what());
        into.japaneseFaults.push_back(error.Text());
    }
}

LoadedMappings ConfiguredPathMappings()
{
    LoadedMappings loaded;
    if (const std::string user = UserPathMappingFile(); !user.empty())
        ReadPathMappingFile(user, loaded);
    for (const std::string& file : SystemPathMappingFiles())
        ReadPathMappingFile(file, loaded);
    return loaded;
}

std::string PathMappingFileText(const std::string& file)
{
    struct stat st {};
    // Only ENOENT means there is no file. Other failures go on to ReadWholeFile, so that a file
    // that cannot be reached is not taken for an empty one.
    if (::stat(file.c_str(), &st) != 0 && errno == ENOENT)
        return {};
    return ReadWholeFile(file, kMappingFileBound);
}

void WritePathMappingFile(const std::string& file, const std::string& text)
{
    // The folders up to the file, as the configuration folders are made: for their owner only.
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        // For "/a/b/paths.conf" this is "/a", then "/a/b". The search starts at 1 to skip the
        // root, and the last part, the file itself, is not made.
        const std::string folder = file.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            // Saved first, because building the message may change errno.
            const int error = errno;
            throw CException::System(
                file, "making the folder " + folder + " failed: " + std::strerror(error) + "; check the permissions",
                error)
                .WithText("フォルダ " + folder + " を作れませんでした。\n ファイル＝" + file + " コード＝" +
                          std::to_string(error) + "\nアクセス権を確かめてください。");
        }
    }
    WriteFileAtomically(file, text);
}

std::string WithPathMapping(const std::string& text, const PathMapping& mapping)
{
    std::string out;
    bool placed = false;
    for (std::string_view line : RawLines(text)) {
        const auto existing = LineMapping(line);
        if (existing && SameWindowsPrefix(existing->windowsPrefix, mapping.windowsPrefix)) {
            // The first line with this prefix takes the new mapping and later duplicates are
            // dropped, so one remains. The new line ends in LF alone.
            if (!placed)
                out += PathMappingText(mapping) + "\n";
            placed = true;
            continue;
        }
        // An unended last line gains its line feed here, so a mapping added at the end starts on
        // its own line.
        out += std::string(line) + "\n";
    }
    if (!placed)
        out += PathMappingText(mapping) + "\n";
    return out;
}

std::string WithoutPathMapping(const std::string& text, std::string_view prefix, std::size_t& removed)
{
    // Reset here, so the count covers this call alone whatever the caller passed in.
    removed = 0;
    std::string out;
    for (std::string_view line : RawLines(text)) {
        const auto existing = LineMapping(line);
        if (existing && SameWindowsPrefix(existing->windowsPrefix, prefix)) {
            ++removed;
            continue;
        }
        out += std::string(line) + "\n";
    }
    return out;
}
