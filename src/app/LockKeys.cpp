// SPDX-License-Identifier: MIT
#include "app/LockKeys.h"

#include <QGuiApplication>

// The X headers come last: their macros (None, Bool, KeyPress) would clash with Qt's names.
#include <X11/XKBlib.h>

namespace {

// Reads a lock key's light as a named indicator of the X keyboard extension; both public functions
// go through XkbDisplay, which gives null unless Qt runs on X11 and the extension answers.
Display* XkbDisplay()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return nullptr;
    // Asked once, by the first call that finds a display; later calls reuse the answer.
    static const bool extension = [display] {
        int opcode = 0, event = 0, error = 0;
        int major = XkbMajorVersion, minor = XkbMinorVersion;
        return XkbQueryExtension(display, &opcode, &event, &error, &major, &minor) != 0;
    }();
    return extension ? display : nullptr;
}

} // namespace

namespace LockKeys {

bool Known()
{
    return XkbDisplay() != nullptr;
}

bool On(Key key)
{
    Display* display = XkbDisplay();
    if (!display)
        return false;
    // Indexed by Key, so the order must stay that of the enum.
    static const char* const names[] = {"Kana", "Caps Lock", "Num Lock", "Scroll Lock"};
    const Atom name = XInternAtom(display, names[key], False);
    int index = 0;
    int on = 0;
    if (!XkbGetNamedIndicator(display, name, &index, &on, nullptr, nullptr))
        return false;
    return on != 0;
}

} // namespace LockKeys
