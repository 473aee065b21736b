// SPDX-License-Identifier: MIT
#pragma once

#include "framework/LogFont.h"

#include <optional>
#include <string>
#include <vector>

// The installed face a font description stands for, and the synthetic styles fontconfig asks
// for when the family has no bold or italic face of its own.
struct FontChoice {
    std::string file;
    int index = 0;
    std::string family;
    bool embolden = false;
    bool oblique = false;
    double matrix[4] = {1.0, 0.0, 0.0, 1.0}; // xx, xy, yx, yy of the synthetic slant
};

// Matches the description with fontconfig: the face name first, the generic family of
// lfPitchAndFamily after it, lang=ja for the Shift-JIS character set, monospace for
// FIXED_PITCH, the weight and the slant. A Japanese description that lands on a face without
// Japanese falls back to an installed Japanese Gothic. Results are cached, except a failure the
// system caused (a descriptor or memory limit), which is tried again next time; error, when
// given, gets ENOENT when nothing installed matches, else that cause. Thread-safe.
std::optional<FontChoice> ResolveFont(const LogFont& font, int* error = nullptr);

// Reads fontconfig's configuration and its font caches (a few milliseconds, whatever the font),
// which the first match would otherwise wait for: a run starts it beside the plan's loading.
// A ResolveFont meanwhile waits for it. Under an address-space limit it does nothing: the
// set-up is left to the first match, which has room for it. Thread-safe.
void PrepareFonts();

// The fonts a run draws with, resolved before its workers start: fontconfig crashes when an
// allocation fails under it, so it is asked only while nothing else of the run allocates, and
// never by a worker. While the object lives, a description it could not resolve for a cause the
// system gave (memory, descriptors) is answered with that cause at once; afterwards it is tried
// again as before. Not installed (ENOENT) is cached as ever.
class FontsForRun {
public:
    explicit FontsForRun(const std::vector<LogFont>& fonts);
    ~FontsForRun();
    FontsForRun(const FontsForRun&) = delete;
    FontsForRun& operator=(const FontsForRun&) = delete;

private:
    std::vector<std::string> m_held;
};

// The installed family fontconfig puts in the place of faceName, a Japanese one preferred (as a
// Japanese system would substitute); empty when nothing matches.
std::string MatchedFamily(const std::string& faceName);
