// SPDX-License-Identifier: MIT
#include "framework/PrivateProfile.h"

#include "framework/AtomicFile.h"
#include "framework/CException.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Reads and edits INI text held as one string. SplitLines cuts the text into views with offsets,
// SectionName and KeyValue classify each line, and the lookups walk the lines with a flag telling
// whether the wanted section is open. The file-based readers load the whole file on each call and
// keep nothing between calls. A change is made on the text by SetProfileValue, which splices one
// line in by its offsets, and WritePrivateProfileString then writes the whole text back.
constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded, whatever the locale; bytes from 0x80 up must match exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The text is a view into the string given to SplitLines, so that string must outlive the lines
// and stay unchanged.
struct Line {
    std::string_view text; // without its line end
    std::size_t begin = 0; // offset of the line in the file
    std::size_t end = 0;   // offset after its line end
};

// CR, LF and CR LF each end a line, as files from any system have them.
std::vector<Line> SplitLines(std::string_view file)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < file.size()) {
        const auto eol = file.find_first_of("\r\n", pos);
        if (eol == std::string_view::npos) {
            lines.push_back({file.substr(pos), pos, file.size()});
            break;
        }
        // compare stops at the end of the text, so a lone CR as the last byte counts as a one-byte
        // line end. In "a\r\nb" the first line spans offsets 0 to 3 and the second 3 to 4.
        const std::size_t next = file.compare(eol, 2, "\r\n") == 0 ? eol + 2 : eol + 1;
        lines.push_back({file.substr(pos, eol - pos), pos, next});
        pos = next;
    }
    return lines;
}

// The line end a file already uses, so that added lines match it; CR LF for a new file.
std::string LineEndOf(std::string_view file)
{
    const auto eol = file.find_first_of("\r\n");
    if (eol == std::string_view::npos || file.compare(eol, 2, "\r\n") == 0)
        return "\r\n";
    return std::string(1, file[eol]);
}

std::optional<std::string_view> SectionName(std::string_view line)
{
    const std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    // Whatever follows the first ']' is ignored, so "[A] x" names section A. A line with no ']' is
    // no header and goes on to KeyValue.
    const auto close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// Key and value of a "key=value" line; nothing for other lines.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line)
{
    // The first '=' splits the line: "a=b=c" gives the key "a" and the value "b=c".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty() || key.front() == ';')
        return std::nullopt;
    return std::make_pair(key, Trim(line.substr(eq + 1)));
}

// Any CException from the read counts as a missing file, as does an empty path, so callers cannot
// tell these cases apart.
std::optional<std::string> ReadIfExists(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    try {
        return ReadWholeFile(path, kProfileFileBound);
    } catch (const CException&) {
        return std::nullopt;
    }
}

std::optional<std::string> FindValue(std::string_view section, std::string_view key, const std::string& path)
{
    const auto file = ReadIfExists(path);
    if (!file)
        return std::nullopt;
    return ProfileValue(*file, section, key);
}

} // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::size_t bufferSize, const std::string& path)
{
    std::string value = FindValue(section, key, path).value_or(std::string(defaultValue));
    // find gives npos, the largest size, when there is no NUL, so min then keeps the full length.
    // The default value passes through this cut and the next one too.
    value.resize(std::min(value.find('\0'), value.size())); // the caller's buffer ends at a NUL
    // A size of 0 is handled apart because 0 - 1 would wrap to a huge limit. With bufferSize 4,
    // "abcdef" becomes "abc".
    const std::size_t limit = bufferSize == 0 ? 0 : bufferSize - 1;
    if (value.size() > limit)
        value.resize(limit);
    return value;
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue, const std::string& path)
{
    const auto value = FindValue(section, key, path);
    if (!value)
        return defaultValue;
    const char* text = value->c_str();
    // strtoll gives 0 for text without digits, which would look like a stored 0, so the first
    // digit is checked beforehand. Text after the number is ignored: "12abc" gives 12.
    const char* digits = text + ((*text == '-' || *text == '+') ? 1 : 0);
    if (*digits < '0' || *digits > '9')
        return defaultValue;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would be
    // taken for its own.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text, &end, 10);
    // Numbers outside int are clamped by their sign, not replaced by the default: 3000000000 gives
    // 2147483647.
    if (errno == ERANGE || number > INT_MAX || number < INT_MIN)
        return number < 0 ? INT_MIN : INT_MAX;
    return static_cast<int>(number);
}

std::optional<std::string> ProfileValue(std::string_view text, std::string_view section, std::string_view key)
{
    bool inSection = false;
    for (const Line& line : SplitLines(text)) {
        if (const auto name = SectionName(line.text)) {
            // Each header sets the flag anew, so a later section of the same name is searched too
            // when the first one lacks the key.
            inSection = EqualNoCase(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (const auto kv = KeyValue(line.text); kv && EqualNoCase(kv->first, key)) {
            std::string_view value = kv->second;
            // The size test keeps a value that is a single quote character from being taken as a
            // pair. Blanks inside the quotes survive, since trimming came before.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> GetPrivateProfileKeys(std::string_view section, const std::string& path)
{
    const auto file = ReadIfExists(path);
    if (!file)
        return std::nullopt;
    std::optional<std::vector<std::string>> keys;
    bool inSection = false;
    for (const Line& line : SplitLines(*file)) {
        if (const auto name = SectionName(line.text)) {
            inSection = EqualNoCase(*name, section);
            // The list is made at the first matching header, so a section without keys gives an
            // empty list, not nothing. A repeated section adds to the same list.
            if (inSection && !keys)
                keys.emplace();
            continue;
        }
        if (!inSection)
            continue;
        if (const auto kv = KeyValue(line.text)) {
            // keys holds a list here, because inSection becomes true only at a header that has
            // made one.
            const bool seen = std::any_of(keys->begin(), keys->end(),
                                          [&](const std::string& k) { return EqualNoCase(k, kv->first); });
            if (!seen)
                keys->emplace_back(kv->first);
        }
    }
    return keys;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path)
{
    std::string text = ReadIfExists(path).value_or(std::string());
    SetProfileValue(text, section, key, value);
    try {
        WriteFileAtomically(path, text);
    } catch (const CException&) {
        return false;
    }
    return true;
}

// section, key and value must not be views into text, whose content is moved away before they are
// read.
void SetProfileValue(std::string& text, std::string_view section, std::string_view key, std::string_view value)
{
    const std::string file = std::move(text);
    const std::vector<Line> lines = SplitLines(file);
    const std::string newLine = std::string(key) + "=" + std::string(value);

    std::optional<std::size_t> sectionLine;
    // Without the section, the new header and line go at the end of the file.
    std::size_t insertAt = file.size();
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (const auto name = SectionName(line.text)) {
            // A second section of the same name is not searched. The key is then added to the
            // first one, which ProfileValue reaches first.
            if (sectionLine)
                break; // the section ended without the key
            if (EqualNoCase(*name, section)) {
                sectionLine = i;
                insertAt = line.end;
            }
            continue;
        }
        if (!sectionLine)
            continue;
        if (const auto kv = KeyValue(line.text)) {
            if (EqualNoCase(kv->first, key)) {
                const std::size_t textEnd = line.begin + line.text.size();
                // Only the line's text is swapped; its own line end stays, because the rest is
                // taken from textEnd and not from line.end.
                result = file.substr(0, line.begin) + newLine + file.substr(textEnd);
                break;
            }
        }
        // The insertion point follows the last line that is not blank, so blank lines before the
        // next section stay below the new key. Setting y=2 in section A of "[A]\nx=1\n\n[B]\n"
        // inserts at offset 8, giving "[A]\nx=1\ny=2\n\n[B]\n".
        if (!Trim(line.text).empty())
            insertAt = line.end;
    }
    // An empty result means that no line was replaced: a replacement holds at least the '=' of
    // newLine.
    if (result.empty()) {
        const std::string eol = LineEndOf(file);
        std::string before = file.substr(0, insertAt);
        // A last line without a line end gets one first, or the addition would run on from it.
        if (!before.empty() && before.back() != '\n' && before.back() != '\r')
            before += eol;
        std::string addition;
        if (!sectionLine)
            addition = "[" + std::string(section) + "]" + eol;
        addition += newLine + eol;
        result = before + addition + file.substr(insertAt);
    }
    text = std::move(result);
}
