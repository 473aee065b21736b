// SPDX-License-Identifier: MIT
#include "numbering/OutputName.h"

// Judges the text alone: whether the folder exists is not looked at, and slashes are allowed here.
OutputNameFault FolderFault(const std::string& folder)
{
    if (folder.empty())
        return OutputNameFault::EmptyFolder;
    if (folder.find('\0') != std::string::npos)
        return OutputNameFault::NulInFolder;
    return OutputNameFault::None;
}

// An empty prefix passes. The slash is looked for in the whole prefix first, so it is the fault
// reported when a control character is there too.
OutputNameFault PrefixFault(const std::string& prefix)
{
    if (prefix.find('/') != std::string::npos)
        return OutputNameFault::SlashInPrefix;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto byte = static_cast<unsigned char>(prefix[i]);
        // In UTF-8 the controls U+0080 to U+009F are the byte C2 followed by 80 to 9F: C2 85 is
        // refused, C2 A9 passes.
        const bool c1 = byte == 0xC2 && i + 1 < prefix.size() && static_cast<unsigned char>(prefix[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(prefix[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1)
            return OutputNameFault::ControlInPrefix;
    }
    return OutputNameFault::None;
}

std::string OutputNameMessage(OutputNameFault fault)
{
    switch (fault) {
    case OutputNameFault::EmptyFolder:
        return "出力先フォルダ名を入力してください。";
    case OutputNameFault::NulInFolder:
        return "出力先フォルダ名に NUL 文字は使えません。";
    case OutputNameFault::SlashInPrefix:
        return "ファイル名プレフィックスに「/」は使えません。";
    case OutputNameFault::ControlInPrefix:
        return "ファイル名プレフィックスに制御文字は使えません。";
    case OutputNameFault::None:
        // No fault gives an empty message.
        break;
    }
    return {};
}
