// SPDX-License-Identifier: MIT
#include "framework/PageMessage.h"

namespace {

// Turns page messages into plain text, one for its box or a list as a tab-separated table, with
// OneLine keeping each record on one row.
std::string OneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        // Dropped, not blanked, so that CR LF leaves one blank instead of two.
        if (c == '\r')
            continue;
        line += c == '\n' || c == '\t' ? ' ' : c;
    }
    return line;
}

} // namespace

std::string PageMessageBoxText(const PageMessage& message)
{
    if (message.reason.empty())
        return message.text;
    return message.text + "\n 理由＝" + message.reason;
}

std::string PageMessagesText(const std::vector<PageMessage>& messages)
{
    std::string text = "ページ\tファイル\tメッセージ\t理由\n";
    for (const PageMessage& message : messages)
        text += std::to_string(message.page) + '\t' + OneLine(message.file) + '\t' + OneLine(message.text) + '\t' +
                OneLine(message.reason) + '\n';
    return text;
}
