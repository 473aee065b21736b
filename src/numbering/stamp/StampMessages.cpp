// SPDX-License-Identifier: MIT
#include "numbering/stamp/StampMessages.h"

#include "eps/PageRecord.h"
#include "framework/Format.h"
#include "framework/ShownText.h"

namespace stamp_messages {

// Both this and the other builders that take a path pass it through ShownText first. Whatever
// ShownText returns lasts until the end of the return statement, so its c_str() stays valid while
// StringPrintf formats.
std::string Open(const std::string& path, int code)
{
    return StringPrintf("ファイルオープンに失敗しました。\nファイル名=%s\nコード＝%d", ShownText(path).c_str(), code);
}

std::string Mapping(const std::string& path, int code)
{
    // The stamp also gives this text, with EINVAL, for a page file of 0 bytes before any pass runs
    // over it.
    return StringPrintf("ファイルマッピングに失敗しました。\nファイル名=%s\nコード＝%d", ShownText(path).c_str(), code);
}

std::string View(const std::string& path, int code)
{
    return StringPrintf("ビュー取得に失敗しました。\nファイル名=%s\nコード＝%d", ShownText(path).c_str(), code);
}

std::string Read(const std::string& path, int code)
{
    // The path is the copy when the stamp changes a file, but the source when it only hands its
    // bytes to a sink.
    return StringPrintf("ファイルの読み込みに失敗しました。\nファイル名=%s\nコード＝%d", ShownText(path).c_str(), code);
}

std::string Write(const std::string& path, int code)
{
    return StringPrintf("ファイルの書き込みに失敗しました。\nファイル名=%s\nコード＝%d", ShownText(path).c_str(), code);
}

std::string Measure(int code)
{
    return StringPrintf("フォントの大きさ取得失敗　コード=%d", code);
}

std::string Encoding(const std::string& source, const std::string& copy)
{
    return StringPrintf(
        "処理出来ないエンコード形式です。\nファイルコピーのみ行いました。\n 本ファイル名＝%s\n 先ファイル名=%s\n",
        ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string Colour(const std::string& source, const std::string& copy)
{
    return StringPrintf(
        "処理出来ない色形式です。\nファイルコピーのみ行いました。\n 本ファイル名＝%s\n 先ファイル名=%s\n",
        ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string Layout(const std::string& source, const std::string& copy, int blockSize, int padChannels, int width)
{
    // The arguments must keep the order of the conversions: the three numbers first, then the two
    // names.
    return StringPrintf("処理出来ない画像データの並びです（ブロックサイズ＝%d 予備チャンネル数＝%d 幅＝%d）。\n"
                        " 本ファイル名＝%s\n 先ファイル名=%s\n",
                        blockSize, padChannels, width, ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string InHeader(const std::string& source, const std::string& copy, const std::string& keyword)
{
    // StringPrintf reads this text as a format, so the doubled percent sign prints as one: the
    // reader sees %ImageData:.
    return StringPrintf("画像データの始まりがヘッダーの中を指しています（キーワード＝「%s」）。\n"
                        "%%ImageData:の行のキーワードを確かめて下さい。\n"
                        " 本ファイル名＝%s\n 先ファイル名=%s\n",
                        keyword.c_str(), ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string PastEnd(const std::string& source, const std::string& copy)
{
    return StringPrintf("画像データがファイルの終わりを越えています（ファイルが途中で切れています）。\n"
                        " 本ファイル名＝%s\n 先ファイル名=%s\n",
                        ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string Mask(const std::string& source, const std::string& copy, int code)
{
    return StringPrintf("ノンブルのマスクを作成出来ませんでした。コード＝%d\nポイント数か縁取りを小さくして下さい。\n"
                        " 本ファイル名＝%s\n 先ファイル名=%s\n",
                        code, ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string Decode(const std::string& source, const std::string& copy, const std::string& reason)
{
    // The reason is an argument and not part of the format, so a percent sign in it prints as it
    // stands.
    return StringPrintf("%s\nファイルコピーのみ行いました。\n 本ファイル名＝%s\n 先ファイル名=%s\n", reason.c_str(),
                        ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string Depth(const std::string& source, const std::string& copy, int bits, bool allFormats)
{
    // For bits = 16 and allFormats false the first line names 16 bits and says that only 8-bit
    // grey can be handled; with allFormats true the list has 8-bit grey, RGB and CMYK and 1-bit
    // black and white.
    return StringPrintf("処理出来ないビット数です（%dビット。%sだけ処理できます）。\n"
                        " 本ファイル名＝%s\n 先ファイル名=%s\n",
                        bits, allFormats ? "8ビットのグレイ・RGB・CMYKと1ビットの白黒2値" : "8ビットのグレイ",
                        ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string Site(const ImageSite& site, const PageRecord& page, PageFormats formats, const std::string& copyPath)
{
    const std::string& source = page.m_sourcePath;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a refusal is added.
    switch (site.refusal) {
    case SiteRefusal::None:
    case SiteRefusal::NoKeyword:
        // FindSite takes an empty text as nothing to tell and adds no message.
        return {};
    case SiteRefusal::Encoding:
        return Encoding(source, copyPath);
    case SiteRefusal::Colour:
        return Colour(source, copyPath);
    case SiteRefusal::Depth:
        return Depth(source, copyPath, page.m_bitsPerChannel, formats == PageFormats::All);
    case SiteRefusal::HexMarkedBinary:
        // A single percent sign is right here, unlike in InHeader, because Decode prints the
        // reason through %s.
        return Decode(source, copyPath, "%ImageData:はバイナリですが、データはASCII hexとして読まれます。");
    case SiteRefusal::Plates:
        return Decode(source, copyPath, "DCSの色版ファイルのページには書き込めません。");
    case SiteRefusal::Decode:
        return Decode(source, copyPath, site.decodeReason);
    case SiteRefusal::Layout:
        return Layout(source, copyPath, page.m_blockSize, page.m_padChannels, page.m_widthPixels);
    case SiteRefusal::InHeader:
        return InHeader(source, copyPath, page.m_dataKeyword);
    case SiteRefusal::PastEnd:
        return PastEnd(source, copyPath);
    }
    // Reached only by a value that no case above names; the caller then tells nothing.
    return {};
}

} // namespace stamp_messages
