// SPDX-License-Identifier: MIT
#pragma once

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cstdio>
#include <jpeglib.h>

// The functions of cairo and libjpeg the proof uses. The programs load these libraries only
// when a proof is made: linked, every command (a listing of a plan, a run) would first wait for
// them and the X11 libraries cairo brings along to be loaded.
#define FOLIOTAG_CAIRO_FUNCTIONS(X)                                                                                    \
    X(cairo_create)                                                                                                    \
    X(cairo_destroy)                                                                                                   \
    X(cairo_fill)                                                                                                      \
    X(cairo_font_face_destroy)                                                                                         \
    X(cairo_ft_font_face_create_for_pattern)                                                                           \
    X(cairo_get_source)                                                                                                \
    X(cairo_image_surface_create)                                                                                      \
    X(cairo_image_surface_get_data)                                                                                    \
    X(cairo_image_surface_get_stride)                                                                                  \
    X(cairo_move_to)                                                                                                   \
    X(cairo_pattern_set_filter)                                                                                        \
    X(cairo_pdf_surface_create_for_stream)                                                                             \
    X(cairo_pdf_surface_set_metadata)                                                                                  \
    X(cairo_rectangle)                                                                                                 \
    X(cairo_restore)                                                                                                   \
    X(cairo_save)                                                                                                      \
    X(cairo_scale)                                                                                                     \
    X(cairo_set_dash)                                                                                                  \
    X(cairo_set_font_face)                                                                                             \
    X(cairo_set_font_size)                                                                                             \
    X(cairo_set_line_width)                                                                                            \
    X(cairo_set_source_rgb)                                                                                            \
    X(cairo_set_source_rgba)                                                                                           \
    X(cairo_set_source_surface)                                                                                        \
    X(cairo_show_page)                                                                                                 \
    X(cairo_show_text)                                                                                                 \
    X(cairo_status)                                                                                                    \
    X(cairo_status_to_string)                                                                                          \
    X(cairo_stroke)                                                                                                    \
    X(cairo_surface_destroy)                                                                                           \
    X(cairo_surface_finish)                                                                                            \
    X(cairo_surface_flush)                                                                                             \
    X(cairo_surface_mark_dirty)                                                                                        \
    X(cairo_surface_set_mime_data)                                                                                     \
    X(cairo_surface_status)                                                                                            \
    X(cairo_text_extents)                                                                                              \
    X(cairo_translate)

// The list takes a macro X and applies it to each name, so one list serves both the struct below
// and the lookups in Load. The names must be the symbols the library exports, because Load turns
// them into text for dlsym. That is why jpeg_CreateCompress stands here: jpeg_create_compress is a
// macro of jpeglib.h that calls it with the library version and the struct size, and a caller
// going through this table has to pass those two itself.
#define FOLIOTAG_JPEG_FUNCTIONS(X)                                                                                     \
    X(jpeg_CreateCompress)                                                                                             \
    X(jpeg_destroy_compress)                                                                                           \
    X(jpeg_finish_compress)                                                                                            \
    X(jpeg_mem_dest)                                                                                                   \
    X(jpeg_set_defaults)                                                                                               \
    X(jpeg_set_quality)                                                                                                \
    X(jpeg_start_compress)                                                                                             \
    X(jpeg_std_error)                                                                                                  \
    X(jpeg_write_scanlines)

// The table through which the proof calls both libraries, as in Proof().cairo_fill(cr). Its
// pointers start null and Load fills them in list order, stopping at the first failure. Proof()
// hands the table out only when no failure was recorded, so a caller that gets it need not test
// the pointers. A function absent from the lists has no member here, and a call to it through the
// table does not compile.
struct ProofLibraries {
// For cairo_fill this gives a member named cairo_fill of type void (*)(cairo_t*), set to null. The
// type comes from the library's own header, so calls through the pointer are checked like direct
// ones. decltype does not evaluate its operand, so naming the function here makes no reference
// that the linker would have to resolve. The leading :: picks the global function rather than the
// member being declared under the same name.
#define FOLIOTAG_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    // No semicolon follows the lists, because the macro ends each member with its own. Both lists
    // expand into the same struct, so a name may stand in one of them only. A new function needs
    // just a new entry, which adds the member and its lookup together; it belongs in the list of
    // the library that exports it, since Load searches each list through that library's handle.
    FOLIOTAG_CAIRO_FUNCTIONS(FOLIOTAG_FUNCTION_POINTER)
    FOLIOTAG_JPEG_FUNCTIONS(FOLIOTAG_FUNCTION_POINTER)
#undef FOLIOTAG_FUNCTION_POINTER
};

// The libraries, loaded on the first call (on any thread) and kept for the rest of the process.
// Throws CException (a Resource fault) naming the library that could not be loaded, or the
// function it lacks, and the package that installs it; every later call throws the same.
const ProofLibraries& Proof();
