// SPDX-License-Identifier: MIT
#include "proof/ProofLibraries.h"

#include "framework/CException.h"

#include <dlfcn.h>
#include <string>

namespace {

// The ABI the headers describe: cairo's has been 2 from its first stable release; libjpeg's is
// its library version (62 for libjpeg-turbo's libjpeg 6b interface).
#define FOLIOTAG_TEXT(x) #x
#define FOLIOTAG_JPEG_NAME(version) "libjpeg.so." FOLIOTAG_TEXT(version)
constexpr const char* kCairo = "libcairo.so.2";
constexpr const char* kJpeg = FOLIOTAG_JPEG_NAME(JPEG_LIB_VERSION);

struct Loaded {
    ProofLibraries functions;
    std::string failure; // empty when every function was found
};

void* Open(const char* name, const char* package, std::string& failure)
{
    if (!failure.empty())
        return nullptr;
    // Never unloaded: cairo keeps fonts and surfaces whose code lives in the library.
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        failure = std::string("the proof needs ") + name + ", which could not be loaded (" +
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
        failure = std::string("the proof needs ") + name + " from " + libraryName +
                  ", which that library lacks; install a newer version of it";
}

Loaded Load()
{
    Loaded loaded;
    void* cairo = Open(kCairo, "libcairo2", loaded.failure);
#define FOLIOTAG_FIND(name) Find(cairo, kCairo, #name, loaded.functions.name, loaded.failure);
    FOLIOTAG_CAIRO_FUNCTIONS(FOLIOTAG_FIND)
#undef FOLIOTAG_FIND
    void* jpeg = Open(kJpeg, "libjpeg62-turbo", loaded.failure);
#define FOLIOTAG_FIND(name) Find(jpeg, kJpeg, #name, loaded.functions.name, loaded.failure);
    FOLIOTAG_JPEG_FUNCTIONS(FOLIOTAG_FIND)
#undef FOLIOTAG_FIND
    return loaded;
}

} // namespace

const ProofLibraries& Proof()
{
    static const Loaded loaded = Load();
    if (!loaded.failure.empty())
        throw CException(loaded.failure, {}, std::nullopt, ErrorKind::Resource);
    return loaded.functions;
}
