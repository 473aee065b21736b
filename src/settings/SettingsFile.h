// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Cp932.h"
#include "settings/NumberingSettings.h"

#include <string>

// Every setting from the settings file at path, each key missing there (all of them for "")
// at its default. faceNameAsRead takes the face name's stored bytes when they are CP932 text,
// so that the name is written back as stored until it changes.
void ReadSettingsFile(const std::string& path, NumberingSettings& settings, TextAsRead& faceNameAsRead);

// The keys of settings written into the file at path, every other line of it kept: the file
// is replaced once, atomically and on disk, by its text with the keys set, so a failure or a
// kill at any point leaves the old file. Throws CException naming the file.
void WriteSettingsFile(const std::string& path, const NumberingSettings& settings, const TextAsRead& faceNameAsRead);
