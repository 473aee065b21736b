// SPDX-License-Identifier: MIT
#pragma once

#include "JsonWriter.h"

class CFoliotagDoc;
struct NumberingSettings;
struct PageForecast;
struct PageRecord;

// A single-precision value as a JSON number with the fewest digits that read back as the same
// float (8.267722, not 8.267722129821777); null for an infinity or NaN.
Json FloatJson(float value);

// Each writes the members of one object into out, between its braces (Formatter::JsonFields).

// The record's members under their names without "m_" (sourcePath, comment, creator, ...,
// padChannels, blockSize), with processable as given.
void WriteRecordFields(JsonWriter& out, const PageRecord& page, bool processable);

// One page of `show --json`, from the page's forecast: page (1-based), icon, cells (eleven texts),
// storedSourcePath (the path as the plan file holds it, StoredText; sourcePath is the file it
// names here) and the record's keys, processable as the list decides it; unnumbered, forecast
// (what the run will do: "numbered", "copiedUnnumbered", "failed" or "noFile"), number (the
// visible number the copy will carry, null for none), noNumberReason (why it carries none, or
// why the run fails it), hiddenNumber (the number the copy carries at its spine edge, null for
// none); readError (an errno value) where the file could not be read; reason (why the list
// refuses the page, RejectionReason; empty when it takes it); preflight (its warnings,
// PreflightJson).
void WritePageFields(JsonWriter& out, int row, const PageRecord& page, const PageForecast& forecast);

// The options beyond the settings file's original keys: Offset, Align, NamesByNumber, Formats,
// Binding, Hidden, HiddenSize (points), HiddenGutter, HiddenY, Knockout, Trim (its name or WxH
// in mm, null for none), Bleed, SafeMargin, BindingStyle, MinDpi, MinBitmapDpi.
void WriteNumberingFields(JsonWriter& out, const NumberingSettings& settings);

// The 21 keys of a settings file with the plan's values (bytes as numbers, not hexadecimal).
void WriteSettingsFields(JsonWriter& out, const CFoliotagDoc& doc);
