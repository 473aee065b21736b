// SPDX-License-Identifier: MIT
#pragma once

// The lights of the lock keys as the window system tells them: on X11 through its keyboard
// extension; elsewhere they are not known.
namespace LockKeys {

enum Key { Kana, Caps, Num, Scroll };

bool Known();
// Off for a key whose light the keyboard map does not have, and when nothing is known.
bool On(Key key);

} // namespace LockKeys
