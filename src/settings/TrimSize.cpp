// SPDX-License-Identifier: MIT
#include "settings/TrimSize.h"

#include "framework/CLocaleNumbers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

// Converts between page sizes in mm and their names, and works back from an image's pixel size to
// the trim it fits. Naming, parsing and guessing share one table, where the first matching entry
// wins, so its order decides which name comes out. The guess compares in whole pixels through the
// same rounding that MmToPixels gives its callers.
struct NamedTrim {
    const char* name;
    float width;
    float height;
};

// The first name of a size is the one written; B5 and B6 are the JIS sizes, as in Japan.
constexpr NamedTrim kTrims[] = {
    {"A4", 210, 297},     {"A5", 148, 210}, {"A6", 105, 148},     {"B5-JIS", 182, 257}, {"B5", 182, 257},
    {"B6-JIS", 128, 182}, {"B6", 128, 182}, {"B5-ISO", 176, 250}, {"B6-ISO", 125, 176},
};
constexpr float kUsualBleeds[] = {3.0f, 5.0f, 0.0f};

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::optional<float> Millimetres(std::string_view text)
{
    const std::string copy(text);
    char* end = nullptr;
    const double value = CLocaleStrtod(copy.c_str(), &end);
    // The whole text must be a number, so "257x3" fails at its x; the negated comparison also
    // turns away NaN.
    if (copy.empty() || end != copy.c_str() + copy.size() || !(value > 0.0) || value > 10000.0)
        return std::nullopt;
    return static_cast<float>(value);
}

} // namespace

std::optional<TrimSize> TrimFromName(std::string_view name)
{
    for (const NamedTrim& trim : kTrims)
        if (SameName(name, trim.name))
            return TrimSize{trim.width, trim.height};
    std::size_t cut = name.find_first_of("xX");
    // Wraps to 0 when no x was found, but is then set again or left unused.
    std::size_t after = cut + 1;
    if (cut == std::string_view::npos) {
        cut = name.find("×");
        after = cut + std::string_view("×").size();
    }
    if (cut == std::string_view::npos)
        return std::nullopt;
    const auto width = Millimetres(name.substr(0, cut));
    const auto height = Millimetres(name.substr(after));
    if (!width || !height)
        return std::nullopt;
    return TrimSize{*width, *height};
}

std::string TrimName(float width, float height)
{
    if (!(width > 0.0f) || !(height > 0.0f))
        return {};
    // Exact comparison works because the table holds whole millimetres: 182 by 257 gives "B5-JIS",
    // never the later "B5".
    for (const NamedTrim& trim : kTrims)
        if (trim.width == width && trim.height == height)
            return trim.name;
    return CLocalePrintf("%gx%g", static_cast<double>(width), static_cast<double>(height));
}

long long MmToPixels(double mm, double dpi)
{
    const double pixels = mm / 25.4 * dpi;
    if (!std::isfinite(pixels))
        return 0;
    // Clamped first, since llround has no defined result beyond the range of long long.
    return std::llround(std::clamp(pixels, -1e9, 1e9));
}

std::optional<TrimGuess> GuessTrim(int width, int height, double dpi)
{
    if (!(dpi > 0.0) || width <= 0 || height <= 0)
        return std::nullopt;
    // Bleed is the outer loop, so any size with 3 mm beats every size with 5 mm. A4 at 350 dpi:
    // 216 by 303 mm makes 2976 by 4175 pixels.
    for (const float bleed : kUsualBleeds)
        for (const NamedTrim& trim : kTrims) {
            const long long w = MmToPixels(trim.width + 2.0 * bleed, dpi);
            const long long h = MmToPixels(trim.height + 2.0 * bleed, dpi);
            if (std::llabs(w - width) <= 1 && std::llabs(h - height) <= 1)
                return TrimGuess{trim.name, TrimSize{trim.width, trim.height}, bleed};
        }
    return std::nullopt;
}
