// SPDX-License-Identifier: MIT
#include "numbering/FontLibraries.h"

#include "framework/CException.h"

#include <dlfcn.h>
#include <string>

namespace {

// The ABIs the headers describe: FreeType's has been 6 since 2.0, fontconfig's 1 since 2.0.
constexpr const char* kFreeType = "libfreetype.so.6";
constexpr const char* kFontconfig = "libfontconfig.so.1";

struct Loaded {
    FontLibraries functions;
    std::string failure; // empty when every function was found
};

void* Open(const char* name, const char* package, std::string& failure)
{
    if (!failure.empty())
        return nullptr;
    // Never unloaded: the faces and the configuration live in the library's memory.
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        failure = std::string("drawing the page numbers needs ") + name + ", which could not be loaded (" +
                  (reason ? reason : "unknown reason") + "); install the " + package + " package";
    }
    return library;
}

template <typename Pointer>
void Find(void* library, const char* libraryName, const char* name, Pointer& pointer, std::string& failure)
{
    if (library == nullptr || !failure.empty())
        return;
    pointer = reinterpret_cast<Pointer>(::dlsym(library, name));
    if (pointer == nullptr)
        failure = std::string("drawing the page numbers needs ") + name + " from " + libraryName +
                  ", which that library lacks; install a newer version of it";
}

Loaded Load()
{
    Loaded loaded;
    void* freetype = Open(kFreeType, "libfreetype6", loaded.failure);
#define FOLIOTAG_FIND(name) Find(freetype, kFreeType, #name, loaded.functions.name, loaded.failure);
    FOLIOTAG_FREETYPE_FUNCTIONS(FOLIOTAG_FIND)
#undef FOLIOTAG_FIND
    void* fontconfig = Open(kFontconfig, "libfontconfig1", loaded.failure);
#define FOLIOTAG_FIND(name) Find(fontconfig, kFontconfig, #name, loaded.functions.name, loaded.failure);
    FOLIOTAG_FONTCONFIG_FUNCTIONS(FOLIOTAG_FIND)
#undef FOLIOTAG_FIND
    return loaded;
}

const Loaded& Libraries()
{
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
