// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <jpeglib.h>
#include <string>

// The functions of libjpeg the stamp of JPEG pages uses. Loaded when the first such page is
// stamped, as the proof loads its libraries: a program linked with libjpeg would not start where
// the library is missing or broken, though most of its commands never need it.
#define FOLIOTAG_STAMP_JPEG_FUNCTIONS(X)                                                                               \
    X(jpeg_alloc_huff_table)                                                                                           \
    X(jpeg_copy_critical_parameters)                                                                                   \
    X(jpeg_CreateCompress)                                                                                             \
    X(jpeg_CreateDecompress)                                                                                           \
    X(jpeg_destroy_compress)                                                                                           \
    X(jpeg_destroy_decompress)                                                                                         \
    X(jpeg_finish_compress)                                                                                            \
    X(jpeg_finish_decompress)                                                                                          \
    X(jpeg_mem_dest)                                                                                                   \
    X(jpeg_mem_src)                                                                                                    \
    X(jpeg_read_coefficients)                                                                                          \
    X(jpeg_read_header)                                                                                                \
    X(jpeg_read_scanlines)                                                                                             \
    X(jpeg_save_markers)                                                                                               \
    X(jpeg_start_decompress)                                                                                           \
    X(jpeg_std_error)                                                                                                  \
    X(jpeg_write_coefficients)                                                                                         \
    X(jpeg_write_marker)

struct JpegFunctions {
#define FOLIOTAG_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    FOLIOTAG_STAMP_JPEG_FUNCTIONS(FOLIOTAG_FUNCTION_POINTER)
#undef FOLIOTAG_FUNCTION_POINTER
};

// The functions, loaded on the first call (on any thread) and kept for the rest of the process;
// nullptr, with why in the list's words, when the library or one of them could not be loaded.
const JpegFunctions* StampJpeg(std::string& why);
