// SPDX-License-Identifier: MIT
#include "framework/PathMapping.h"

#include "framework/Cp932.h"
#include "framework/WindowsPath.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

// Parses "PREFIX=FOLDER" texts into mappings and translates paths between Windows and Linux
// through a list of them, without looking at the disk. Both directions compare whole parts of a
// path rather than characters, so C:\job does not cover C:\jobs. The way back to Windows is built
// on the way forth: a candidate counts if LinuxPathOf leads it to the Linux path it came from.
// Parsing reports its faults in English and Japanese, with the user's text made printable first.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The names between the slashes, as views into path, which must outlive them. Empty parts are
// dropped, so "/a//b/" and "/a/b" both give a, b; "." and ".." stay as ordinary names.
std::vector<std::string_view> LinuxParts(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    // The end of the text counts as a last slash: in "/a//b" the final search finds none, slash
    // becomes 5, "b" is taken, and at becomes 6, which ends the loop.
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// Whether Windows can hold name as one part of a path.
bool WindowsCanHold(std::string_view name)
{
    // Win32 drops a dot or blank at the end of a name, and "." and ".." would be resolved, so each
    // of these would name something else.
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // The cast keeps bytes of UTF-8 names out of the control range: where char is signed, they
        // would be negative and so below 0x20.
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*\\").find(c) != std::string_view::npos;
    });
}

bool IsControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

std::string Hex(unsigned char c)
{
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c);
    return code;
}

// The text as it can be shown: control bytes and bytes that are not UTF-8 as \xNN.
std::string Shown(std::string_view text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the expected length. A stray continuation byte (0x80 to 0xBF) is
        // taken as 2 here and then refused by IsValidUtf8.
        std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (i + n > text.size() || (c >= 0x80 && !IsValidUtf8(text.substr(i, n))))
            n = 0;
        if (n == 0 || IsControl(text[i])) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            shown += code;
            // Just one byte is passed over, so that good text right after a broken sequence is
            // still shown as it is.
            ++i;
            continue;
        }
        shown.append(text.substr(i, n));
        i += n;
    }
    return shown;
}

// The offset of the first byte at which text stops being UTF-8.
std::size_t FirstNonUtf8(std::string_view text)
{
    // Stays on a character boundary throughout, so a cut or broken character is reported at its
    // lead byte: in "C:\=/a" followed by 0xFF the result is 6. Text without a fault gives its
    // size.
    std::size_t good = 0;
    while (good < text.size()) {
        const auto c = static_cast<unsigned char>(text[good]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (good + n > text.size() || !IsValidUtf8(text.substr(good, n)))
            break;
        good += n;
    }
    return good;
}

// The format with three texts in turn.
std::string Formatted(const char* format, const char* a, const char* b, const char* c)
{
    // The first pass only measures; the extra byte is for the NUL that the second pass writes, and
    // resize takes it off again. A formatting error (negative n) ends as an empty text.
    const int n = std::snprintf(nullptr, 0, format, a, b, c);
    std::string text(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, a, b, c);
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return text;
}

// The English and Japanese names of a control byte that has one, else nothing. They are handed
// on by address into the message: copied into a string in place, the compiler may keep a name in
// pieces that a spelling check of the program reads as misspelt words.
const char* const* NamedControl(char c)
{
    // Static, because the caller gets the address of a row: English at 0, Japanese at 1.
    static const char* const kNames[][2] = {
        {"a NUL byte", "NUL バイト"},
        {"a line feed", "改行 (LF)"},
        {"a carriage return", "改行 (CR)"},
        {"a tab", "タブ"},
    };
    switch (c) {
    case '\0':
        return kNames[0];
    case '\n':
        return kNames[1];
    case '\r':
        return kNames[2];
    case '\t':
        return kNames[3];
    default:
        return nullptr;
    }
}

// What is wrong with one side of a mapping that holds a control byte; nothing when none.
std::optional<MappingProblem> ControlProblem(const std::string& shown, std::string_view part, const char* english,
                                             const char* japanese)
{
    // Only the first control byte is reported. Both sides come here trimmed, so a tab at either
    // end is no fault, while one inside is.
    const auto found = std::find_if(part.begin(), part.end(), IsControl);
    if (found == part.end())
        return std::nullopt;
    const std::string code = Hex(static_cast<unsigned char>(*found));
    const std::string codeEnglish = "the control character " + code, codeJapanese = "制御文字 " + code;
    const char* const* named = NamedControl(*found);
    return MappingProblem{Formatted("\"%s\": the %s holds %s; a mapping is one line of text without control characters",
                                    shown.c_str(), english, named ? named[0] : codeEnglish.c_str()),
                          Formatted("「%s」: %sに%sがあります。制御文字のない 1 行で書いてください", shown.c_str(),
                                    japanese, named ? named[1] : codeJapanese.c_str())};
}

// The folder without its trailing slashes and blanks, in whatever order they come.
std::string WithoutTrailingSlashesOrBlanks(std::string_view folder)
{
    // Taking off slashes can bare a blank and the other way round, so both are repeated until the
    // size stays the same: "/a/ /" becomes "/a/", then "/a". The root "/" keeps its one slash.
    for (;;) {
        const std::size_t before = folder.size();
        while (folder.size() > 1 && folder.back() == '/')
            folder.remove_suffix(1);
        folder = Trimmed(folder);
        if (folder.size() == before)
            return std::string(folder);
    }
}

} // namespace

std::optional<PathMapping> ParsePathMapping(std::string_view text, MappingProblem& problem)
{
    const std::string shown = Shown(Trimmed(text));
    // Checked before the text is split; FirstNonUtf8 then has a bad byte to find, which text[at]
    // relies on.
    if (!IsValidUtf8(text)) {
        const std::size_t at = FirstNonUtf8(text);
        const std::string code = Hex(static_cast<unsigned char>(text[at]));
        problem = {"\"" + shown + "\" is not UTF-8 text (the byte " + code + " at offset " + std::to_string(at) +
                       "); give it in UTF-8",
                   "「" + shown + "」は UTF-8 の文字列ではありません (" + std::to_string(at) + " バイト目の " + code +
                       ")。UTF-8 で書いてください"};
        return std::nullopt;
    }
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        problem = {"\"" + shown + "\" is not WINDOWS-PREFIX=LINUX-FOLDER",
                   "「" + shown + "」は「Windows のパス=Linux のフォルダー」の形ではありません"};
        return std::nullopt;
    }
    // In "C:\a=b=/srv" the "=" at 4 is followed by "b", so the one at 6 splits the text and the
    // prefix is "C:\a=b". An "=" further on belongs to the folder.
    while (equals != std::string_view::npos && !Trimmed(text.substr(equals + 1)).starts_with('/'))
        equals = text.find('=', equals + 1);
    if (equals == std::string_view::npos) {
        problem = {"\"" + shown + "\": the Linux folder must be a full path, beginning with /",
                   "「" + shown + "」: Linux のフォルダーは / で始まる絶対パスで書いてください"};
        return std::nullopt;
    }
    const std::string_view prefix = Trimmed(text.substr(0, equals));
    // Trailing blanks go too, or the folder would be written with them and read back without.
    std::string folder = WithoutTrailingSlashesOrBlanks(Trimmed(text.substr(equals + 1)));
    if (auto control = ControlProblem(shown, prefix, "Windows prefix", "Windows のパス")) {
        problem = *std::move(control);
        return std::nullopt;
    }
    if (auto control = ControlProblem(shown, folder, "Linux folder", "Linux のフォルダー")) {
        problem = *std::move(control);
        return std::nullopt;
    }
    const auto parts = WindowsParts(prefix);
    // Two backslashes as the only part begin a share but name none.
    if (!parts || (parts->size() < 2 && (*parts)[0] == "\\\\")) {
        problem = {"\"" + Shown(prefix) +
                       "\" is not a Windows drive, folder or share (C:\\, C:\\jobs, \\\\server\\share)",
                   "「" + Shown(prefix) +
                       "」は Windows のドライブ・フォルダー・共有 (C:\\、C:\\jobs、\\\\server\\share) ではありません"};
        return std::nullopt;
    }
    // The prefix keeps its spelling and separators; origin is left empty here.
    return PathMapping{std::string(prefix), std::move(folder), {}};
}

// Reads back unchanged for a parsed mapping, whose prefix cannot hold an "=" followed by "/": the
// split would have come there already.
std::string PathMappingText(const PathMapping& mapping)
{
    return mapping.windowsPrefix + "=" + mapping.linuxFolder;
}

// A text that is no Windows path matches nothing, not even itself.
bool SameWindowsPrefix(std::string_view a, std::string_view b)
{
    const auto left = WindowsParts(a);
    const auto right = WindowsParts(b);
    if (!left || !right || left->size() != right->size())
        return false;
    for (std::size_t i = 0; i < left->size(); ++i)
        if (!SameNameIgnoringCase((*left)[i], (*right)[i]))
            return false;
    return true;
}

std::optional<MappedPath> MapWindowsPath(const std::vector<PathMapping>& mappings, std::string_view windowsPath)
{
    const auto parts = WindowsParts(windowsPath);
    if (!parts)
        return std::nullopt;
    std::optional<MappedPath> best;
    std::size_t bestLength = 0;
    for (std::size_t m = 0; m < mappings.size(); ++m) {
        const auto prefix = WindowsParts(mappings[m].windowsPrefix);
        // The size test also guards the comparison below, which reads as many parts of the path as
        // the prefix has. With "<=", an equally long later mapping does not displace the first.
        if (!prefix || prefix->size() > parts->size() || (best && prefix->size() <= bestLength))
            continue;
        if (!std::equal(prefix->begin(), prefix->end(), parts->begin(),
                        [](const std::string& p, const std::string& q) { return SameNameIgnoringCase(p, q); }))
            continue;
        // For a path that is the prefix itself, below is empty.
        best = MappedPath{
            m, std::vector<std::string>(parts->begin() + static_cast<std::ptrdiff_t>(prefix->size()), parts->end())};
        bestLength = prefix->size();
    }
    return best;
}

std::string JoinLinuxPath(const std::string& folder, const std::vector<std::string>& below)
{
    std::string path = folder;
    for (const std::string& part : below) {
        // A folder that already ends in a slash gets no second one: "/" and "a" give "/a", "/srv"
        // and "a" give "/srv/a".
        if (path.empty() || path.back() != '/')
            path += '/';
        path += part;
    }
    return path;
}

std::optional<std::string> LinuxPathOf(const std::vector<PathMapping>& mappings, std::string_view windowsPath)
{
    const auto mapped = MapWindowsPath(mappings, windowsPath);
    if (!mapped)
        return std::nullopt;
    return JoinLinuxPath(mappings[mapped->mapping].linuxFolder, mapped->below);
}

std::optional<std::string> WindowsPathOf(const std::vector<PathMapping>& mappings, std::string_view linuxPath)
{
    if (!linuxPath.starts_with('/'))
        return std::nullopt;
    const auto parts = LinuxParts(linuxPath);
    // The mappings by the length of their folders, longest first; a stable sort keeps the order
    // they were listed in among equally long ones.
    std::vector<std::size_t> order(mappings.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return LinuxParts(mappings[a].linuxFolder).size() > LinuxParts(mappings[b].linuxFolder).size();
    });
    for (std::size_t m : order) {
        const auto folder = LinuxParts(mappings[m].linuxFolder);
        // LinuxParts drops the leading slash, so without the first test a relative "srv" would
        // pass for "/srv". Names are compared exactly here, case included.
        if (!mappings[m].linuxFolder.starts_with('/') || folder.size() > parts.size() ||
            !std::equal(folder.begin(), folder.end(), parts.begin()))
            continue;
        std::string windows = mappings[m].windowsPrefix;
        bool holds = true;
        for (std::size_t i = folder.size(); i < parts.size() && holds; ++i) {
            holds = WindowsCanHold(parts[i]);
            // A prefix such as "C:\" brings its own separator; "C:\jobs" needs one added.
            if (windows.empty() || (windows.back() != '\\' && windows.back() != '/'))
                windows += '\\';
            windows += parts[i];
        }
        if (!holds)
            continue;
        const auto back = LinuxPathOf(mappings, windows);
        if (back && back->starts_with('/') && LinuxParts(*back) == parts)
            return windows;
    }
    return std::nullopt;
}
