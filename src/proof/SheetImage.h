// SPDX-License-Identifier: MIT
#pragma once

#include "proof/Raster.h"

#include <cstddef>

typedef struct _cairo_surface cairo_surface_t;

// A picture made ready for the proof's PDF on any thread: a cairo image surface of its pixels,
// and, when asked, the same compressed as JPEG and attached to it, which the PDF embeds as it
// is. The drawing thread then compresses nothing; the compression of the pages' pictures runs
// on the threads that make them.
class SheetImage {
public:
    // JPEG of this quality (0 to 100) leaves nothing of a thumbnail that an eye can tell.
    static constexpr int kJpegQuality = 92;

    SheetImage() = default;
    // An empty raster gives an empty image. Without jpeg (or when it cannot be made) the PDF
    // compresses the pixels itself, losslessly.
    SheetImage(const Raster& raster, bool jpeg);
    ~SheetImage();
    SheetImage(SheetImage&& other) noexcept;
    SheetImage& operator=(SheetImage&& other) noexcept;
    SheetImage(const SheetImage&) = delete;
    SheetImage& operator=(const SheetImage&) = delete;

    bool Empty() const { return m_surface == nullptr; }
    cairo_surface_t* Surface() const { return m_surface; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The bytes of the attached JPEG; 0 when there is none.
    std::size_t JpegBytes() const { return m_jpegBytes; }

private:
    cairo_surface_t* m_surface = nullptr;
    int m_width = 0, m_height = 0;
    std::size_t m_jpegBytes = 0;
};
