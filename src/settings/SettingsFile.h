// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Cp932.h"
#include "settings/NumberingSettings.h"

#include <optional>
#include <string>
#include <vector>

// A key of a settings file that could not be read as it stands, and what was used instead, in
// the words of the command line and of the desktop program.
struct SettingsNote {
    std::string english;
    std::string japanese;
};

// Every setting from the settings file at path. A key of the original two sections that the
// file lacks (all of them for "") takes its default; the numbering options are set only by the
// keys the [numbering] section holds, and a file without that section leaves them as they
// were. faceNameAsRead takes the face name's stored bytes when they are CP932 text, so that the
// name is written back as stored until it changes. Returns a note for each value that could
// not be read (with the value used), each key of [numbering] not known here (passed by), and
// a file without [numbering]; none for "". A file larger than kProfileFileBound is refused
// (CException naming it) before any setting changes.
std::vector<SettingsNote> ReadSettingsFile(const std::string& path, NumberingSettings& settings,
                                           TextAsRead& faceNameAsRead);

// The keys of settings written into the file at path, every other line of it kept: the file
// is replaced once, atomically and on disk, by its text with the keys set, so a failure or a
// kill at any point leaves the old file. Throws CException naming the file.
void WriteSettingsFile(const std::string& path, const NumberingSettings& settings, const TextAsRead& faceNameAsRead);

// The first key the export of meant writes whose text differs from the one read would write, as
// "[section] key reads "…" where "…" was written"; nothing when every key agrees.
std::optional<std::string> KeyThatDiffers(const NumberingSettings& meant, const TextAsRead& meantFaceName,
                                          const NumberingSettings& read, const TextAsRead& readFaceName);

// The file at path read back against what the export of settings wrote into it: every key of
// [position], [font] and [numbering] it writes. What KeyThatDiffers says of the first key that
// reads otherwise; nothing when the file holds the settings.
std::optional<std::string> ReadBackDifference(const std::string& path, const NumberingSettings& settings,
                                              const TextAsRead& faceNameAsRead);
