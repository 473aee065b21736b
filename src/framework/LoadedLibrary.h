// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A library loaded by name when it is first needed (dlopen), so that no command waits for it, or
// fails to start without it, until it is used. Each call does nothing once failure holds a fault,
// so a list of calls ends with the first fault's text, which says what user needs the library
// ("the proof", "drawing the page numbers") and which package to install.
void* OpenLibrary(const char* name, const char* package, const char* user, std::string& failure);
void* FindSymbol(void* library, const char* libraryName, const char* name, const char* user, std::string& failure);

template <typename Pointer>
void FindFunction(void* library, const char* libraryName, const char* name, Pointer& pointer, const char* user,
                  std::string& failure)
{
    if (void* symbol = FindSymbol(library, libraryName, name, user, failure))
        pointer = reinterpret_cast<Pointer>(symbol);
}
