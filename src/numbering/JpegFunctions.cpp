// SPDX-License-Identifier: MIT
#include "numbering/JpegFunctions.h"

#include <dlfcn.h>

namespace {

// The # operator does not expand its argument, so the version passes through FOLIOTAG_JPEG_NAME
// first: 62 gives "libjpeg.so.62", where FOLIOTAG_TEXT alone would give the text
// "JPEG_LIB_VERSION".
#define FOLIOTAG_TEXT(x) #x
#define FOLIOTAG_JPEG_NAME(version) "libjpeg.so." FOLIOTAG_TEXT(version)
// The ABI the header describes: 62 for libjpeg-turbo's libjpeg 6b interface.
constexpr const char* kJpeg = FOLIOTAG_JPEG_NAME(JPEG_LIB_VERSION);

struct Loaded {
    JpegFunctions functions;
    // Empty when every function was found; otherwise StampJpeg hands out no functions at all.
    std::string failure;
};

Loaded Load()
{
    Loaded loaded;
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a stamp. The handle
    // is never closed, so the pointers stay valid.
    void* library = ::dlopen(kJpeg, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        loaded.failure = std::string("JPEGのページには") + kJpeg + "が要ります（" + (reason ? reason : "不明") +
                         "）。libjpeg62-turboパッケージを入れて下さい";
        return loaded;
    }
// After the first missing function the rest are skipped, so the message names that one.
#define FOLIOTAG_FIND(name)                                                                                            \
    if (loaded.failure.empty()) {                                                                                      \
        loaded.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                          \
        if (loaded.functions.name == nullptr)                                                                          \
            loaded.failure =                                                                                           \
                std::string("JPEGのページには") + kJpeg + "の" #name "が要ります。新しい版を入れて下さい";             \
    }
    FOLIOTAG_STAMP_JPEG_FUNCTIONS(FOLIOTAG_FIND)
#undef FOLIOTAG_FIND
    return loaded;
}

} // namespace

const JpegFunctions* StampJpeg(std::string& why)
{
    // A failure is kept like a success: later calls repeat the same reason without trying to load
    // again.
    static const Loaded loaded = Load();
    if (!loaded.failure.empty()) {
        why = loaded.failure;
        return nullptr;
    }
    return &loaded.functions;
}
