// SPDX-License-Identifier: MIT
#include "support/PgmRaster.h"

#include <cctype>
#include <cstdlib>
#include <vector>

// Reads a binary PGM by moving one offset past the "P5" mark, the three header numbers and the
// blank after them, and takes the rest as pixels. A wrong mark, a missing number or a wrong pixel
// count gives an empty raster of size 0 by 0.
PgmRaster ParsePgm(const std::string& bytes)
{
    if (bytes.compare(0, 2, "P5") != 0)
        return {};
    std::size_t at = 2;
    std::vector<long> numbers;
    while (numbers.size() < 3) {
        while (at < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
            // This jumps to the line's end, which the next turn skips as a blank; a comment that
            // never ends gives npos.
            if (bytes[at] == '#')
                at = bytes.find('\n', at);
            else
                ++at;
            if (at == std::string::npos)
                return {};
        }
        std::size_t end = at;
        while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end])))
            ++end;
        if (end == at)
            return {};
        numbers.push_back(std::strtol(bytes.substr(at, end - at).c_str(), nullptr, 10));
        at = end;
    }
    ++at; // the single blank after the maximum value
    PgmRaster raster{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), bytes.substr(at)};
    // A 3 by 2 picture needs exactly 6 bytes here; one missing or one extra gives the empty
    // raster.
    if (raster.pixels.size() != static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height))
        return {};
    return raster;
}
