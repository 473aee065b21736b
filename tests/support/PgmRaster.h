// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A grey picture as a binary PGM holds it, one byte a pixel, rows top first.
struct PgmRaster {
    int width = 0, height = 0;
    std::string pixels;
    int At(int x, int y) const
    {
        return static_cast<unsigned char>(
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
    }
};

// "P5", comments, width, height, 255, one blank, the bytes; empty when the bytes are not that.
PgmRaster ParsePgm(const std::string& bytes);
