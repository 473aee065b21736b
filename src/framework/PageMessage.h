// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// One message of a run about one page: the page number (1-based), the page's source file, the
// text as its box shows it, and why the page was refused when the page list refused it.
struct PageMessage {
    int page = 0;
    std::string file;
    std::string text;
    std::string reason;
};

// What the message's box shows: the text, then the reason on a line of its own when there is one.
std::string PageMessageBoxText(const PageMessage& message);

// The list as text to copy or save: a heading line, then one line per message, the fields
// separated by tabs (a spreadsheet takes it as it is); the line breaks of a message text
// become blanks and tabs become blanks, so one message stays one line.
std::string PageMessagesText(const std::vector<PageMessage>& messages);
