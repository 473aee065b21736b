// SPDX-License-Identifier: MIT
#include "proof/ProofLibraries.h"

#include "framework/CException.h"
#include "framework/LoadedLibrary.h"

#include <string>

namespace {

constexpr const char* kUser = "the proof";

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

Loaded Load()
{
    Loaded loaded;
    void* cairo = OpenLibrary(kCairo, "libcairo2", kUser, loaded.failure);
#define FOLIOTAG_FIND(name) FindFunction(cairo, kCairo, #name, loaded.functions.name, kUser, loaded.failure);
    FOLIOTAG_CAIRO_FUNCTIONS(FOLIOTAG_FIND)
#undef FOLIOTAG_FIND
    void* jpeg = OpenLibrary(kJpeg, "libjpeg62-turbo", kUser, loaded.failure);
#define FOLIOTAG_FIND(name) FindFunction(jpeg, kJpeg, #name, loaded.functions.name, kUser, loaded.failure);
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
