// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A finished page size in mm, portrait or as given.
struct TrimSize {
    float width = 0.0f;
    float height = 0.0f;
};

// A size by its name: A4, A5, A6, B5 and B6 (JIS, as Japanese shops mean them; B5-JIS and
// B6-JIS too), B5-ISO, B6-ISO, or WxH in mm ("182x257", "182×257"). Letters in any case.
std::optional<TrimSize> TrimFromName(std::string_view name);

// The name of a standard size ("A4", "B5-JIS", ...) or "WxH" in mm; "" for no trim.
std::string TrimName(float width, float height);

// What an image's size says of its trim: a standard size (portrait) plus twice a usual bleed.
struct TrimGuess {
    std::string name;
    TrimSize trim;
    float bleed = 0.0f;
};

// The standard size and usual bleed (3 mm, 5 mm, none) an image of width x height pixels at
// dpi makes, to a pixel; none when it makes none.
std::optional<TrimGuess> GuessTrim(int width, int height, double dpi);

// mm at dpi in whole pixels, to the nearest.
long long MmToPixels(double mm, double dpi);
