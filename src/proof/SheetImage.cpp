// SPDX-License-Identifier: MIT
#include "proof/SheetImage.h"

#include "proof/ProofLibraries.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// libjpeg reports a failure by calling error_exit, which must not return: it jumps back here.
// The output lives here too, in memory whose address is taken, so the jump leaves it as it was.
struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to the manager, and JumpBack casts
    // it to the whole JpegError.
    jpeg_error_mgr manager{};
    std::jmp_buf back{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
};

[[noreturn]] void JumpBack(j_common_ptr info)
{
    std::longjmp(static_cast<JpegError*>(static_cast<void*>(info->err))->back, 1);
}

// Replaces libjpeg's default, which prints to stderr; a failure shows only as the nullptr from
// CompressJpeg.
void Quiet(j_common_ptr /*info*/) {}

// The raster as a JPEG in memory from malloc (the caller frees it), or nullptr. Nothing here
// owns anything across the jump but the compressor and its buffer, both released after it.
unsigned char* CompressJpeg(const Raster& raster, unsigned long& size)
{
    jpeg_compress_struct info{};
    JpegError error;
    // jpeg_std_error fills in the whole set of handlers, so the two replacements have to follow
    // it.
    info.err = Proof().jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    error.manager.output_message = Quiet;
    size = 0;
    // Set before the first compressor call that can fail, because JumpBack needs a valid target.
    // It gives 0 on the way in and 1 when JumpBack returns here.
    if (setjmp(error.back) != 0) {
        Proof().jpeg_destroy_compress(&info);
        std::free(error.out);
        return nullptr;
    }
    // The version and the structure size let the library refuse a caller built against a different
    // header.
    Proof().jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
    Proof().jpeg_mem_dest(&info, &error.out, &error.size);
    info.image_width = static_cast<JDIMENSION>(raster.width);
    info.image_height = static_cast<JDIMENSION>(raster.height);
    info.input_components = raster.channels;
    info.in_color_space = raster.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set first; they also reset quality and
    // sampling, so those are set afterwards.
    Proof().jpeg_set_defaults(&info);
    Proof().jpeg_set_quality(&info, SheetImage::kJpegQuality, TRUE);
    if (raster.channels == 3) {
        // Full colour resolution: the red notes and the digits keep their edges.
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    Proof().jpeg_start_compress(&info, TRUE);
    const auto stride = static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.channels);
    // jpeg_write_scanlines advances next_scanline, which both picks the row and ends the loop.
    while (info.next_scanline < info.image_height) {
        // libjpeg reads the row only, though its type says otherwise.
        JSAMPROW row = const_cast<JSAMPROW>(raster.pixels.data() + info.next_scanline * stride);
        Proof().jpeg_write_scanlines(&info, &row, 1);
    }
    Proof().jpeg_finish_compress(&info);
    Proof().jpeg_destroy_compress(&info);
    // The size is final only after jpeg_finish_compress has closed the memory destination.
    size = error.size;
    return error.out;
}

// Copies the raster into a new surface that the caller must destroy. When cairo cannot create it,
// the result is a surface in an error state, not nullptr, so the caller has to test its status.
cairo_surface_t* SurfaceOf(const Raster& raster)
{
    cairo_surface_t* surface = Proof().cairo_image_surface_create(CAIRO_FORMAT_RGB24, raster.width, raster.height);
    if (Proof().cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;
    Proof().cairo_surface_flush(surface);
    unsigned char* data = Proof().cairo_image_surface_get_data(surface);
    const int stride = Proof().cairo_image_surface_get_stride(surface);
    for (int y = 0; y < raster.height; ++y) {
        // Rows are found through cairo's stride, which may be wider than the pixels, while the
        // raster's rows are packed.
        auto* line = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        const std::uint8_t* from = raster.pixels.data() + static_cast<std::size_t>(y) *
                                                              static_cast<std::size_t>(raster.width) *
                                                              static_cast<std::size_t>(raster.channels);
        // A pixel is one native-endian 32-bit word with red in bits 16 to 23: (255, 0, 16) becomes
        // 0xFFFF0010. For grey, the multiplication copies the byte into all three channels, so
        // 0x80 gives 0x808080.
        if (raster.channels == 3)
            for (int x = 0; x < raster.width; ++x, from += 3)
                line[x] = 0xFF000000u | std::uint32_t{from[0]} << 16 | std::uint32_t{from[1]} << 8 | from[2];
        else
            for (int x = 0; x < raster.width; ++x)
                line[x] = 0xFF000000u | std::uint32_t{from[x]} * 0x010101u;
    }
    Proof().cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace

SheetImage::SheetImage(const Raster& raster, bool jpeg)
{
    if (raster.Empty())
        return;
    m_surface = SurfaceOf(raster);
    m_width = raster.width;
    m_height = raster.height;
    if (!jpeg || Proof().cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS)
        return;
    unsigned long size = 0;
    unsigned char* data = CompressJpeg(raster, size);
    if (data == nullptr)
        return;
    // On success cairo holds on to this buffer and releases it through std::free when done with
    // it; on failure it still belongs to this constructor, which frees it and leaves the surface
    // without a JPEG.
    if (Proof().cairo_surface_set_mime_data(m_surface, CAIRO_MIME_TYPE_JPEG, data, size, std::free, data) !=
        CAIRO_STATUS_SUCCESS) {
        std::free(data);
        return;
    }
    m_jpegBytes = size;
}

SheetImage::~SheetImage()
{
    if (m_surface != nullptr)
        Proof().cairo_surface_destroy(m_surface);
}

// The source is left without a surface, so only one destructor releases it.
SheetImage::SheetImage(SheetImage&& other) noexcept
    : m_surface(std::exchange(other.m_surface, nullptr)), m_width(other.m_width), m_height(other.m_height),
      m_jpegBytes(other.m_jpegBytes)
{
}

SheetImage& SheetImage::operator=(SheetImage&& other) noexcept
{
    // Without this test, moving an image onto itself would destroy the surface and go on holding
    // its pointer.
    if (this != &other) {
        if (m_surface != nullptr)
            Proof().cairo_surface_destroy(m_surface);
        m_surface = std::exchange(other.m_surface, nullptr);
        m_width = other.m_width;
        m_height = other.m_height;
        m_jpegBytes = other.m_jpegBytes;
    }
    return *this;
}
