// SPDX-License-Identifier: MIT
#include "numbering/RunMessages.h"

#include "framework/Format.h"
#include "framework/ShownText.h"
#include "framework/SystemReason.h"

namespace run_messages {

std::string CopyFailed(const std::string& source, const std::string& destination, int code)
{
    // The ShownText temporaries live until the full expression ends, so their c_str() pointers
    // stay valid throughout the formatting.
    return StringPrintf("ファイルのコピーに失敗しました。\n 元ファイル＝%s\n 先ファイル＝%s コード＝%d\n 理由＝%s",
                        ShownText(source).c_str(), ShownText(destination).c_str(), code, SystemReason(code).c_str());
}

std::string Unreadable(const std::string& source, int code)
{
    return StringPrintf(
        "元ファイルを読めなかったため、ノンブルを入れられるか分かりません。\n 元ファイル＝%s コード＝%d\n"
        " 理由＝%s",
        ShownText(source).c_str(), code, SystemReason(code).c_str());
}

// The text names the keyword before the file, the reverse of the parameter order.
std::string KeywordNotFound(const std::string& source, const std::string& keyword)
{
    return StringPrintf("画像データのキーワード「%s」がファイルの中に見つかりません。\n 元ファイル＝%s",
                        ShownText(keyword).c_str(), ShownText(source).c_str());
}

// row counts from 0 and the text from 1: row 0 is shown as page 1.
std::string LeftAsItWas(int row, const std::string& destination, int code)
{
    std::string text = StringPrintf("ページ%dにノンブルを入れられなかったため、出力先のファイルは書き換えていません。\n"
                                    " 先ファイル＝%s",
                                    row + 1, ShownText(destination).c_str());
    // PreparePage passes 0 when the analysis could not read the file; Unreadable has then already
    // given the reason.
    if (code != 0)
        text += "\n 理由＝" + SystemReason(code);
    return text;
}

std::string SourceNotHere(const std::string& source, const std::string& destination, const std::string& note)
{
    // note goes in as it stands, taking the place of the error code and system reason.
    return StringPrintf("ファイルのコピーに失敗しました。\n 元ファイル＝%s\n 先ファイル＝%s\n%s",
                        ShownText(source).c_str(), ShownText(destination).c_str(), note.c_str());
}

// Both rows may be equal, when a page would overwrite its own source: rows 2 and 2 name page 3
// twice.
std::string ReplacesSource(int row, int sourceRow, const std::string& destination)
{
    return StringPrintf("ページ%dの出力先がページ%dの元ファイルです。何も書き込まずに実行を中止しました。\n"
                        " 先ファイル＝%s\n出力先フォルダかファイル名プレフィックスを変えて下さい。",
                        row + 1, sourceRow + 1, ShownText(destination).c_str());
}

std::string SameOutput(int row, int otherRow, const std::string& destination)
{
    // The earlier page comes first: row 4 with otherRow 1 reads as pages 2 and 5.
    return StringPrintf("ページ%dとページ%dの出力先が同じファイルです。何も書き込まずに実行を中止しました。\n"
                        " 先ファイル＝%s\nノンブルの開始番号か、ファイル名の付け方を変えて下さい。",
                        otherRow + 1, row + 1, ShownText(destination).c_str());
}

// PreparePage adds this before the copy is published, so a CopyFailed message can still follow it.
std::string NotProcessable(const std::string& source, const std::string& destination)
{
    return StringPrintf("処理できない形式です。コピーだけ行いました。\n 元ファイル＝%s\n 先ファイル＝%s",
                        ShownText(source).c_str(), ShownText(destination).c_str());
}

} // namespace run_messages
