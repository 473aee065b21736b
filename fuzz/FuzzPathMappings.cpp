// SPDX-License-Identifier: MIT
// The path mappings over arbitrary bytes. Input "x\0TEXT" is what `paths add` is given: TEXT is
// refused with a reason that shows no raw byte, or it becomes a mapping that the file's writer and
// reader give back as it was. Any other input is "FILE\0PATH\0NAME": the lines of a paths.conf,
// a Windows path to look up through them and a name to compare. Each mapping read writes back
// as itself, the normaliser's parts are a fixed point, the lookup takes the longest covering
// prefix, and an overlong UTF-8 form never matches the letter it would spell.

#include "FuzzSupport.h"

#include "framework/Cp932.h"
#include "framework/PathMapping.h"
#include "framework/WindowsPath.h"
#include "settings/PathMappingFile.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

bool HoldsControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

const PathMapping* FirstOfPrefix(const LoadedMappings& loaded, std::string_view prefix)
{
    for (const PathMapping& mapping : loaded.mappings)
        if (SameWindowsPrefix(mapping.windowsPrefix, prefix))
            return &mapping;
    return nullptr;
}

// The mapping written into text reads back as itself, in place of every line of its prefix.
void CheckWrittenBack(const std::string& text, const PathMapping& mapping)
{
    LoadedMappings before;
    ReadPathMappingText("f", text, before);
    const std::string written = WithPathMapping(text, mapping);
    LoadedMappings after;
    ReadPathMappingText("f", written, after);
    FUZZ_CHECK(after.faults.size() == before.faults.size());
    const auto samePrefix = static_cast<std::size_t>(
        std::count_if(before.mappings.begin(), before.mappings.end(),
                      [&](const PathMapping& m) { return SameWindowsPrefix(m.windowsPrefix, mapping.windowsPrefix); }));
    FUZZ_CHECK(after.mappings.size() == before.mappings.size() - samePrefix + 1);
    const PathMapping* back = FirstOfPrefix(after, mapping.windowsPrefix);
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(back->windowsPrefix == mapping.windowsPrefix);
    FUZZ_CHECK(back->linuxFolder == mapping.linuxFolder);
    std::size_t removed = 0;
    LoadedMappings without;
    ReadPathMappingText("f", WithoutPathMapping(written, mapping.windowsPrefix, removed), without);
    FUZZ_CHECK(removed == 1);
    FUZZ_CHECK(FirstOfPrefix(without, mapping.windowsPrefix) == nullptr);
}

void CheckAdded(std::string_view text, const std::uint8_t* data, std::size_t size)
{
    MappingProblem problem;
    const auto mapping = ParsePathMapping(text, problem);
    if (!mapping) {
        FUZZ_CHECK(!problem.english.empty() && !problem.japanese.empty());
        FUZZ_CHECK(IsValidUtf8(problem.english) && IsValidUtf8(problem.japanese));
        FUZZ_CHECK(!HoldsControl(problem.english) && !HoldsControl(problem.japanese));
        return;
    }
    const std::string& prefix = mapping->windowsPrefix;
    const std::string& folder = mapping->linuxFolder;
    FUZZ_CHECK(IsValidUtf8(prefix) && IsValidUtf8(folder));
    FUZZ_CHECK(!HoldsControl(prefix) && !HoldsControl(folder));
    FUZZ_CHECK(IsWindowsPath(prefix));
    FUZZ_CHECK(folder.starts_with('/'));
    FUZZ_CHECK(!IsBlank(prefix.back()) && !IsBlank(folder.back()));
    FUZZ_CHECK(folder == "/" || folder.back() != '/');
    MappingProblem again;
    FUZZ_CHECK(ParsePathMapping(PathMappingText(*mapping), again) == mapping);
    CheckWrittenBack("", *mapping);
    CheckWrittenBack("# ours\r\nD:\\=/mnt/d\n\\\\nas\\share = /mnt/share\n", *mapping);

    // Through the file itself: each save is flushed to disk, so a sample of the inputs.
    if (!fuzz::Sampled(data, size, 64))
        return;
    static const std::string file = fuzz::ScratchFile("paths.conf");
    ::unlink(file.c_str());
    WritePathMappingFile(file, WithPathMapping(PathMappingFileText(file), *mapping));
    LoadedMappings loaded;
    ReadPathMappingFile(file, loaded);
    FUZZ_CHECK(loaded.faults.empty());
    FUZZ_CHECK(loaded.mappings.size() == 1);
    FUZZ_CHECK(loaded.mappings[0].windowsPrefix == prefix && loaded.mappings[0].linuxFolder == folder);
}

// The normaliser's parts: a root, then names without separators, "." or "..", which joined
// again give the same parts.
void CheckParts(std::string_view path)
{
    const auto parts = WindowsParts(path);
    FUZZ_CHECK(parts.has_value() == IsWindowsPath(path));
    if (!parts)
        return;
    const std::string& root = (*parts)[0];
    FUZZ_CHECK(root == "\\\\" || (root.size() == 2 && root[0] >= 'A' && root[0] <= 'Z' && root[1] == ':'));
    std::string joined = root;
    for (std::size_t i = 1; i < parts->size(); ++i) {
        const std::string& part = (*parts)[i];
        FUZZ_CHECK(!part.empty() && part != "." && part != "..");
        FUZZ_CHECK(part.find_first_of("\\/") == std::string::npos);
        if (joined.back() != '\\')
            joined += '\\';
        joined += part;
    }
    // A server named "?" or "." would read as the prefix of a device path: Windows has none.
    if (root == "\\\\" && parts->size() > 1 && ((*parts)[1] == "?" || (*parts)[1] == "."))
        return;
    FUZZ_CHECK(WindowsParts(joined) == parts);
}

bool Covers(const PathMapping& mapping, const std::vector<std::string>& parts)
{
    const auto prefix = WindowsParts(mapping.windowsPrefix);
    return prefix && prefix->size() <= parts.size() &&
           std::equal(prefix->begin(), prefix->end(), parts.begin(),
                      [](const std::string& p, const std::string& q) { return SameNameIgnoringCase(p, q); });
}

void CheckLookup(const std::vector<PathMapping>& mappings, std::string_view path)
{
    const auto mapped = MapWindowsPath(mappings, path);
    const auto parts = WindowsParts(path);
    if (!mapped) {
        FUZZ_CHECK(!parts || std::none_of(mappings.begin(), mappings.end(),
                                          [&](const PathMapping& m) { return Covers(m, *parts); }));
        return;
    }
    FUZZ_CHECK(parts && mapped->mapping < mappings.size());
    const PathMapping& chosen = mappings[mapped->mapping];
    FUZZ_CHECK(Covers(chosen, *parts));
    const std::size_t length = WindowsParts(chosen.windowsPrefix)->size();
    FUZZ_CHECK(mapped->below.size() == parts->size() - length);
    for (std::size_t m = 0; m < mappings.size(); ++m) {
        if (!Covers(mappings[m], *parts))
            continue;
        const std::size_t other = WindowsParts(mappings[m].windowsPrefix)->size();
        FUZZ_CHECK(other < length || (other == length && m >= mapped->mapping));
    }
    const std::string linux = *LinuxPathOf(mappings, path);
    FUZZ_CHECK(linux == JoinLinuxPath(chosen.linuxFolder, mapped->below));
    if (const auto windows = WindowsPathOf(mappings, linux))
        FUZZ_CHECK(LinuxPathOf(mappings, *windows).has_value());
}

// A name matches another only when both are UTF-8 or neither is, and never one that spells a
// letter of it in an overlong form.
void CheckName(std::string_view name, std::string_view other)
{
    const bool same = SameNameIgnoringCase(name, other);
    FUZZ_CHECK(same == SameNameIgnoringCase(other, name));
    if (same)
        FUZZ_CHECK(IsValidUtf8(name) == IsValidUtf8(other));
    FUZZ_CHECK(SameNameIgnoringCase(name, name));
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80)
            continue;
        // The same character in two bytes, as Windows never reads it.
        std::string overlong(name.substr(0, i));
        overlong += static_cast<char>(0xC0 | (c >> 6));
        overlong += static_cast<char>(0x80 | (c & 0x3F));
        overlong += name.substr(i + 1);
        FUZZ_CHECK(!SameNameIgnoringCase(overlong, name));
        FUZZ_CHECK(UpperCaseName(overlong).find(static_cast<char>(0xC0 | (c >> 6))) != std::string::npos);
        break;
    }
}

std::string_view Field(std::string_view& rest)
{
    const std::size_t nul = std::min(rest.find('\0'), rest.size());
    const std::string_view field = rest.substr(0, nul);
    rest.remove_prefix(std::min(nul + 1, rest.size()));
    return field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with(std::string_view("x\0", 2))) {
        CheckAdded(input.substr(2), data, size);
        return 0;
    }
    const std::string text(Field(input));
    const std::string_view path = Field(input);
    const std::string_view name = Field(input);

    LoadedMappings loaded;
    ReadPathMappingText("f", text, loaded);
    FUZZ_CHECK(loaded.faults.size() == loaded.japaneseFaults.size());
    for (const PathMapping& mapping : loaded.mappings) {
        FUZZ_CHECK(!HoldsControl(mapping.windowsPrefix) && !HoldsControl(mapping.linuxFolder));
        CheckWrittenBack(text, mapping);
    }
    CheckParts(path);
    for (const PathMapping& mapping : loaded.mappings)
        CheckParts(mapping.windowsPrefix);
    CheckLookup(loaded.mappings, path);
    CheckName(name, path);
    if (const auto parts = WindowsParts(path); parts && parts->size() > 1)
        CheckName(parts->back(), name);
    return 0;
}
