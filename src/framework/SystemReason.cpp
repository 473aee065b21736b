// SPDX-License-Identifier: MIT
#include "framework/SystemReason.h"

#include "framework/Format.h"

#include <cerrno>

// Maps an errno value to a fixed Japanese sentence through one switch, with a formatted fallback
// that carries the number.
std::string SystemReason(int code)
{
    switch (code) {
    case ENOENT:
        return "ファイルかフォルダーがありません。";
    case EACCES:
    case EPERM:
        return "アクセスが許可されていません（書き込み禁止か権限がありません）。";
    // On Linux this has the same value as EAGAIN, so a separate case for that would not compile.
    case EWOULDBLOCK:
        return "ほかのプログラムがこのファイルを使用中です。終わってからもう一度実行して下さい。";
    case EMFILE:
    case ENFILE:
        return "同時に開けるファイルの数が上限に達しています。ほかのプログラムを閉じるか上限を上げて下さい。";
    case ENOMEM:
        return "メモリが足りません。ほかのプログラムを閉じるか、同時に処理するページ数を減らして下さい。";
    case ENOSPC:
        return "ディスクの空きがありません。";
    case EDQUOT:
        return "ディスクの使用量の上限を超えました。";
    case EFBIG:
        return "ファイルが大きすぎます。";
    case EIO:
        return "読み書きの途中でエラーが起きました。ディスクか接続を確かめて下さい。";
    case EROFS:
        return "読み込み専用のファイルシステムです。";
    case EISDIR:
        return "ファイルではなくフォルダーです。";
    case ENOTDIR:
        return "パスの途中がフォルダーではありません。";
    case ENAMETOOLONG:
        return "ファイル名が長すぎます。";
    case ELOOP:
        return "シンボリックリンクが多すぎるか、循環しています。";
    // The sentence is narrower than the system's meaning of EINVAL, an invalid argument in
    // general; a caller passing the code on from some other call would show a misleading reason.
    case EINVAL:
        return "通常のファイルではありません。";
    case ENXIO:
        return "通常のファイルではありません（パイプかソケットです）。";
    // Likewise worded for one situation, an output that is its own source file, not for busy
    // devices or mounts.
    case EBUSY:
        return "出力先が元ファイルそのものです。";
    case EXDEV:
        return "ファイルシステムをまたいで移動できません。";
    case ETXTBSY:
        return "ファイルが実行中のため変更できません。";
    case ENOLCK:
        return "ファイルシステムがロックを提供していません（ネットワークドライブのロック管理が動いていない可能性があり"
               "ます）。";
    case ESTALE:
        return "ネットワーク上のファイルが無効になりました。もう一度開いて下さい。";
    default:
        // Codes without a case land here, so EBADF, 9 on Linux, is shown as "（コード＝9）".
        return StringPrintf("システムエラーです（コード＝%d）。", code);
    }
}
