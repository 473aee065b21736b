// SPDX-License-Identifier: MIT
#include "numbering/FontLibraries.h"

#include "framework/CException.h"
#include "framework/LoadedLibrary.h"

#include <string>

namespace {

// Opens FreeType and fontconfig at run time and fills one table with the addresses of their
// functions. The loading runs once, on the first request, and keeps a failure as text instead of
// throwing it. Fonts turns that text into an exception, and FontsIfLoaded turns it into a null
// pointer.
constexpr const char* kUser = "drawing the page numbers";

// The ABIs the headers describe: FreeType's has been 6 since 2.0, fontconfig's 1 since 2.0.
constexpr const char* kFreeType = "libfreetype.so.6";
constexpr const char* kFontconfig = "libfontconfig.so.1";

struct Loaded {
    FontLibraries functions;
    std::string failure; // empty when every function was found
};

Loaded Load()
{
    Loaded loaded;
    void* freetype = OpenLibrary(kFreeType, "libfreetype6", kUser, loaded.failure);
#define FOLIOTAG_FIND(name) FindFunction(freetype, kFreeType, #name, loaded.functions.name, kUser, loaded.failure);
    FOLIOTAG_FREETYPE_FUNCTIONS(FOLIOTAG_FIND)
#undef FOLIOTAG_FIND
    void* fontconfig = OpenLibrary(kFontconfig, "libfontconfig1", kUser, loaded.failure);
#define FOLIOTAG_FIND(name) FindFunction(fontconfig, kFontconfig, #name, loaded.functions.name, kUser, loaded.failure);
    FOLIOTAG_FONTCONFIG_FUNCTIONS(FOLIOTAG_FIND)
#undef FOLIOTAG_FIND
    return loaded;
}

const Loaded& Libraries()
{
    // C++ initialises a local static once even when threads arrive together: the others wait here.
    // If Load itself throws, nothing is stored and the next call loads again.
    static const Loaded loaded = Load();
    return loaded;
}

} // namespace

const FontLibraries& Fonts()
{
    const Loaded& loaded = Libraries();
    if (!loaded.failure.empty())
        throw CException(loaded.failure, {}, std::nullopt, ErrorKind::Resource);
    return loaded.functions;
}

const FontLibraries* FontsIfLoaded() noexcept
{
    try {
        const Loaded& loaded = Libraries();
        return loaded.failure.empty() ? &loaded.functions : nullptr;
    } catch (...) {
        return nullptr; // no memory for the loading's message
    }
}
