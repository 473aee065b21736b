// SPDX-License-Identifier: MIT
#include "framework/LoadedLibrary.h"

#include <dlfcn.h>

// Loads a shared library and looks up functions in it at run time, with one failure text passed
// through the whole series of calls. Once that text is filled, later calls return null at once and
// leave the first fault's message as it is.
void* OpenLibrary(const char* name, const char* package, const char* user, std::string& failure)
{
    if (!failure.empty())
        return nullptr;
    // Never unloaded: what the library makes (faces, configurations, surfaces) lives in its memory.
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        // dlerror clears its message as it hands it over, so it is called once and the pointer
        // kept.
        const char* reason = ::dlerror();
        failure = std::string(user) + " needs " + name + ", which could not be loaded (" +
                  (reason ? reason : "unknown reason") + "); install the " + package + " package";
    }
    return library;
}

void* FindSymbol(void* library, const char* libraryName, const char* name, const char* user, std::string& failure)
{
    if (library == nullptr || !failure.empty())
        return nullptr;
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr)
        failure = std::string(user) + " needs " + name + " from " + libraryName +
                  ", which that library lacks; install a newer version of it";
    return symbol;
}
