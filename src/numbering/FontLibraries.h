// SPDX-License-Identifier: MIT
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

// The functions of FreeType and fontconfig the numbers are drawn with. The programs load these
// libraries when a number is first drawn or a font looked up, as the proof's: linked, every
// command (a listing of a plan, a check of its files) would first wait for them to be loaded.
#define FOLIOTAG_FREETYPE_FUNCTIONS(X)                                                                                 \
    X(FT_Activate_Size)                                                                                                \
    X(FT_Add_Default_Modules)                                                                                          \
    X(FT_Done_Face)                                                                                                    \
    X(FT_Done_Library)                                                                                                 \
    X(FT_Done_Size)                                                                                                    \
    X(FT_Get_Char_Index)                                                                                               \
    X(FT_Get_Sfnt_Table)                                                                                               \
    X(FT_GlyphSlot_Embolden)                                                                                           \
    X(FT_Load_Glyph)                                                                                                   \
    X(FT_MulFix)                                                                                                       \
    X(FT_New_Library)                                                                                                  \
    X(FT_New_Memory_Face)                                                                                              \
    X(FT_New_Size)                                                                                                     \
    X(FT_Outline_Get_CBox)                                                                                             \
    X(FT_Render_Glyph)                                                                                                 \
    X(FT_Request_Size)                                                                                                 \
    X(FT_Select_Size)                                                                                                  \
    X(FT_Set_Default_Properties)                                                                                       \
    X(FT_Set_Transform)

#define FOLIOTAG_FONTCONFIG_FUNCTIONS(X)                                                                               \
    X(FcConfigGetFonts)                                                                                                \
    X(FcConfigSubstitute)                                                                                              \
    X(FcDefaultSubstitute)                                                                                             \
    X(FcFontMatch)                                                                                                     \
    X(FcInit)                                                                                                          \
    X(FcInitReinitialize)                                                                                              \
    X(FcLangSetHasLang)                                                                                                \
    X(FcPatternAddDouble)                                                                                              \
    X(FcPatternAddInteger)                                                                                             \
    X(FcPatternAddString)                                                                                              \
    X(FcPatternCreate)                                                                                                 \
    X(FcPatternDestroy)                                                                                                \
    X(FcPatternGetBool)                                                                                                \
    X(FcPatternGetInteger)                                                                                             \
    X(FcPatternGetLangSet)                                                                                             \
    X(FcPatternGetMatrix)                                                                                              \
    X(FcPatternGetString)                                                                                              \
    X(FcWeightFromOpenTypeDouble)

struct FontLibraries {
#define FOLIOTAG_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    FOLIOTAG_FREETYPE_FUNCTIONS(FOLIOTAG_FUNCTION_POINTER)
    FOLIOTAG_FONTCONFIG_FUNCTIONS(FOLIOTAG_FUNCTION_POINTER)
#undef FOLIOTAG_FUNCTION_POINTER
};

// The libraries, loaded on the first call (on any thread) and kept for the rest of the process.
// Throws CException (a Resource fault) naming the library that could not be loaded, or the
// function it lacks, and the package that installs it; every later call throws the same.
const FontLibraries& Fonts();
// The same, or nothing when they could not be loaded; never throws.
const FontLibraries* FontsIfLoaded() noexcept;
