// SPDX-License-Identifier: MIT
// The per-key notes of the settings reader over arbitrary bytes: every note names a key the
// file holds (and the value quoted is the value stored, cut as the reader cuts it), or is the
// one note of a file without [numbering]; once the settings read are exported into the file,
// every value the export wrote is exact and loads without a note.

#include "FuzzSupport.h"

#include "framework/PrivateProfile.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <unistd.h>

namespace {

constexpr std::string_view kCouldNotRead = ": could not read \"";
constexpr std::string_view kUsed = "\"; used ";
constexpr std::string_view kUnknown = ": not a key this Foliotag knows; passed by";
constexpr std::string_view kNoNumbering = "no [numbering] section";

// A note's section, key and (for a value that did not read) the value quoted.
struct Named {
    std::string section, key;
    std::optional<std::string> value;
};

std::optional<Named> NameOf(const std::string& note)
{
    if (!note.starts_with('['))
        return std::nullopt;
    const std::size_t close = note.find("] ");
    if (close == std::string::npos)
        return std::nullopt;
    Named named{note.substr(1, close - 1), {}, {}};
    const std::size_t keyAt = close + 2;
    if (note.ends_with(kUnknown)) {
        named.key = note.substr(keyAt, note.size() - kUnknown.size() - keyAt);
        return named;
    }
    const std::size_t quote = note.find(kCouldNotRead, keyAt);
    const std::size_t used = note.rfind(kUsed);
    if (quote == std::string::npos || used == std::string::npos || used < quote + kCouldNotRead.size())
        return std::nullopt;
    named.key = note.substr(keyAt, quote - keyAt);
    named.value = note.substr(quote + kCouldNotRead.size(), used - quote - kCouldNotRead.size());
    return named;
}

void CheckNotes(const std::vector<SettingsNote>& notes, const std::string& text, const std::string& path)
{
    for (const SettingsNote& note : notes) {
        FUZZ_CHECK(!note.english.empty() && !note.japanese.empty());
        if (note.english.starts_with(kNoNumbering)) {
            FUZZ_CHECK(!GetPrivateProfileKeys("numbering", path));
            continue;
        }
        const auto named = NameOf(note.english);
        if (!named)
            std::fprintf(stderr, "a note that names no key: %s\n", note.english.c_str());
        FUZZ_CHECK(named);
        const auto stored = ProfileValue(text, named->section, named->key);
        if (!stored)
            std::fprintf(stderr, "a note of a key the file does not hold: %s\n", note.english.c_str());
        FUZZ_CHECK(stored);
        // The reader takes a value as the profile functions give it: up to a NUL, at most 255 bytes.
        if (named->value)
            FUZZ_CHECK(*named->value == stored->substr(0, std::min<std::size_t>(stored->find('\0'), 255)));
    }
}

// A key not known here may hold any text, that of a value's note too; its note ends as no
// value's note can.
bool CouldNotRead(const SettingsNote& note)
{
    return !note.english.ends_with(kUnknown) && note.english.find(kCouldNotRead) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string input = fuzz::ScratchFile("notes.non");
    fuzz::PutFile(input, data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    NumberingSettings settings;
    TextAsRead face;
    const std::vector<SettingsNote> notes = ReadSettingsFile(input, settings, face);
    CheckNotes(notes, text, input);

    // The export into the same file writes every key it reads: none of them may be noted again.
    if (!fuzz::Sampled(data, size, 16))
        return 0;
    WriteSettingsFile(input, settings, face);
    const std::string exported = fuzz::GetFile(input);
    NumberingSettings again;
    TextAsRead againFace;
    const std::vector<SettingsNote> after = ReadSettingsFile(input, again, againFace);
    CheckNotes(after, exported, input);
    for (const SettingsNote& note : after) {
        if (CouldNotRead(note))
            std::fprintf(stderr, "an exported value read with a note: %s\n", note.english.c_str());
        FUZZ_CHECK(!CouldNotRead(note));
    }
    return 0;
}
