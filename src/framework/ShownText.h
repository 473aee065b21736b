// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// Text taken from a file or a file name, made safe to stand inside a line of a message or a
// list: line breaks, tabs and every other control character (C0, DEL, C1) are written as
// escapes ("\n", "\t", "\r", "\x1B", "\u009B"), and so is each byte that is not part of valid
// UTF-8 ("\xFF"), so that no name can end a line, forge another one or steer a terminal.
// Everything else is kept as it stands.
std::string ShownText(std::string_view text);
