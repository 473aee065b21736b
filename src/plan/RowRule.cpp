// SPDX-License-Identifier: MIT
#include "plan/RowRule.h"

#include "eps/ImageLayout.h"
#include "eps/SampleDecode.h"
#include "framework/CLocaleNumbers.h"
#include "framework/Format.h"
#include "framework/SystemReason.h"
#include "plan/CFoliotagDoc.h"

namespace {

constexpr const char* kUnknown = "不明";
// Added to the refusals as it stands, not through StringPrintf, so its percent sign is single; the
// format strings below need it doubled.
constexpr const char* kHexMarkedBinary =
    "エンコード: %ImageData:はバイナリですが、データはASCII hexとして読まれます（readhexstring）";

const char* ColorText(int kind)
{
    switch (kind) {
    case ColorBitmap:
        return "白黒2値";
    case ColorGrey:
        return "グレイ";
    case ColorRgb:
        return "RGB";
    case ColorCmyk:
        return "CMYK";
    default:
        return kUnknown;
    }
}

const char* EncodingText(int kind)
{
    switch (kind) {
    case EncodingBinary:
        return "バイナリ";
    case EncodingAscii:
        return "ASCII";
    case EncodingJpegLow:
        return "JPEG(低画質)";
    case EncodingJpegMedium:
        return "JPEG(標準)";
    case EncodingJpegHigh:
        return "JPEG(高画質)";
    case EncodingJpegMaximum:
        return "JPEG(最高画質)";
    case EncodingAscii85:
        return "ASCII85";
    default:
        return kUnknown;
    }
}

const char* NewlineText(int kind)
{
    switch (kind) {
    case NewlineCrLf:
        return "CR+LF";
    case NewlineCr:
        return "CR";
    case NewlineLf:
        return "LF";
    default:
        return kUnknown;
    }
}

// Any kind other than RGB and CMYK counts as one channel, so a caller has to check the kind first,
// as DescribeRow does with StampedColour.
int ChannelsOf(int colorKind)
{
    return colorKind == ColorRgb ? 3 : colorKind == ColorCmyk ? 4 : 1;
}

} // namespace

// Only grey is accepted unless the formats are All. Kinds are listed one by one, so an
// undetermined kind is refused either way.
bool StampedColour(int colorKind, PageFormats formats)
{
    if (formats == PageFormats::All)
        return colorKind == ColorGrey || colorKind == ColorBitmap || colorKind == ColorRgb || colorKind == ColorCmyk;
    return colorKind == ColorGrey;
}

// The range test depends on the order of the enumerators: one placed between EncodingBinary and
// EncodingJpegMaximum is accepted under All without further change here.
bool StampedEncoding(int encoding, PageFormats formats)
{
    if (formats == PageFormats::All)
        return (encoding >= EncodingBinary && encoding <= EncodingJpegMaximum) || encoding == EncodingAscii85;
    return encoding == EncodingBinary;
}

// Also rests on the enumerators' order, with the JPEG kinds standing together from Low to Maximum.
bool LengthChangingEncoding(int encoding)
{
    return (encoding >= EncodingJpegLow && encoding <= EncodingJpegMaximum) || encoding == EncodingAscii85;
}

// A bitmap has 1 bit only when all formats are on; in every other case the depth must be 8.
bool StampedDepth(int colorKind, int bits, PageFormats formats)
{
    if (formats == PageFormats::All && colorKind == ColorBitmap)
        return bits == 1;
    return bits == 8;
}

// Fills the cells from the page's analysis and gathers every ground for refusal along the way, so
// that the user sees them together. A refusal that the cell itself explains goes into
// rejectingColumns as a column number; one that needs its own sentence goes into a text instead.
// The numbers index both cells and Columns(), so the three must stay in step.
PageRow DescribeRow(int row, const PageRecord& page, PageFormats formats)
{
    PageRow result;
    auto& cells = result.cells;
    cells[1] = std::to_string(row + 1);
    cells[2] = page.m_comment;
    cells[3] = page.m_sourcePath;
    // A page without a file has nothing to judge: it keeps the default icon and state and has no
    // reasons.
    if (page.m_sourcePath.empty())
        return result;

    auto& refusing = result.rejectingColumns;
    // The width alone decides whether the size is known; the height is shown with it.
    if (page.m_widthInches > 0.0f)
        cells[4] = CLocalePrintf("%.2f * %.2f", static_cast<double>(page.m_widthInches),
                                 static_cast<double>(page.m_heightInches));
    else {
        cells[4] = kUnknown;
        refusing.push_back(4);
    }
    cells[5] = ColorText(page.m_colorKind);
    // A mode the header names but no colour kind stands for (Photoshop's duotone, multichannel and
    // Lab pages) is said for what it is, once.
    const bool otherMode = page.m_colorKind == kUndetermined && page.m_imageMode >= 0;
    // Such a page gets the sentence in place of the column number. With both, RejectionReasons
    // would name the colour twice.
    if (otherMode)
        result.imageRefusals.push_back(StringPrintf(
            "色: 不明（%%ImageData:のモード＝%d。ダブルトーン・マルチチャンネル・Labのページは処理できません）",
            page.m_imageMode));
    else if (!StampedColour(page.m_colorKind, formats))
        refusing.push_back(5);
    if (page.m_dpi > 0)
        cells[6] = std::to_string(page.m_dpi);
    else {
        cells[6] = kUnknown;
        refusing.push_back(6);
    }
    if (page.m_widthPixels > 0)
        cells[7] = StringPrintf("%d * %d", page.m_widthPixels, page.m_heightPixels);
    else {
        cells[7] = kUnknown;
        refusing.push_back(7);
    }
    cells[8] = EncodingText(page.m_encoding);
    // Encodings whose data changes length are numbered under every format, and else refused with
    // why, once.
    if (LengthChangingEncoding(page.m_encoding) && formats != PageFormats::All)
        result.imageRefusals.push_back(
            page.m_encoding == EncodingAscii85
                ? std::string("エンコード: ASCII85（zの組で長さが変わるため、その場で書き換えられません）")
                : "エンコード: " + cells[8] + "（圧縮された画像はその場で書き換えられません）");
    else if (!StampedEncoding(page.m_encoding, formats))
        refusing.push_back(8);
    cells[9] = page.m_creator;
    cells[10] = NewlineText(page.m_newlineKind);
    // Lists the kinds that NewlineText has a name for, so a column showing the unknown text is
    // also a refusing one.
    if (page.m_newlineKind != NewlineCrLf && page.m_newlineKind != NewlineCr && page.m_newlineKind != NewlineLf)
        refusing.push_back(10);
    // What the stamp cannot find the grey samples of is not shown as ready.
    // A pixel width not known already says so in its own column.
    const bool colour = formats == PageFormats::All && StampedColour(page.m_colorKind, formats);
    // Unless the page is taken as a colour page under All, the layout is tested as 8 bits and one
    // channel, whatever the header says. Under All a CMYK page is tested with its own depth and 4
    // channels.
    const ImageShape shape{page.m_widthPixels,
                           page.m_heightPixels,
                           colour ? page.m_bitsPerChannel : 8,
                           colour ? ChannelsOf(page.m_colorKind) : 1,
                           page.m_padChannels,
                           page.m_blockSize};
    const bool depthKnown = StampedDepth(page.m_colorKind, page.m_bitsPerChannel, formats);
    // Asked only when the answer means something: without a pixel width the pixel column already
    // refuses, and a colour page of a wrong depth is refused for its depth further down.
    if (page.m_widthPixels > 0 && (!colour || depthKnown) && !ImageLayoutSupported(shape))
        result.layoutRefusal = StringPrintf("画像データの並び: ブロックサイズ＝%d 予備チャンネル数＝%d 幅＝%d",
                                            page.m_blockSize, page.m_padChannels, page.m_widthPixels);

    // The compositing writes one byte a sample: other depths would split samples.
    if (page.m_colorKind == ColorGrey && page.m_bitsPerChannel != 8)
        result.imageRefusals.push_back(
            formats == PageFormats::All
                ? StringPrintf("ビット数: %d（8ビットのグレイ・RGB・CMYKと1ビットの白黒2値だけ処理できます）",
                               page.m_bitsPerChannel)
                : StringPrintf("ビット数: %d（8ビットのグレイだけ処理できます）", page.m_bitsPerChannel));
    // Grey is left out because its depth was judged just above and would be reported twice.
    if (colour && page.m_colorKind != ColorGrey) {
        // Samples of 16 bits would be split by a one-byte write.
        if (!depthKnown)
            result.imageRefusals.push_back(StringPrintf(
                "ビット数: %d（8ビットのRGB・CMYKと1ビットの白黒2値だけ処理できます）", page.m_bitsPerChannel));
        // The image of a DCS page is only a preview of its plates, which are printed instead.
        if (page.m_plateFiles)
            result.imageRefusals.push_back("DCS: 色版ファイルのページです（各版ファイルに入れて下さい）");
        // An empty string means that the page's decode values are no ground for refusal.
        if (const std::string decode = DecodeRefusal(page.m_colorKind, page.m_sampleDecode); !decode.empty())
            result.imageRefusals.push_back(decode);
    }
    // Raw bytes written into hex text would break the page, grey or not.
    if (page.m_encoding == EncodingBinary && page.m_readsHex)
        result.imageRefusals.push_back(kHexMarkedBinary);
    // Without the keyword the stamp cannot find where the samples begin.
    if (page.m_widthPixels > 0 && page.m_dataKeyword.empty())
        result.imageRefusals.push_back("データのキーワード: なし（%ImageData:の行にありません）");
    // The system's error number from reading the file, 0 when there was none.
    if (page.m_readError != 0)
        result.readRefusal = "ファイルを読めません: " + SystemReason(page.m_readError);

    // Takes the header from Columns() so that the reason carries the same name as the column on
    // screen.
    if (!page.m_pathNote.empty())
        result.pathRefusal = std::string(Columns()[3].header) + ": " + page.m_pathNote;

    // Any single ground is enough. A new kind of refusal has to be added here too, or its row
    // would still show as ready.
    const bool rejected = !refusing.empty() || !result.layoutRefusal.empty() || !result.imageRefusals.empty() ||
                          !result.readRefusal.empty() || !result.pathRefusal.empty();
    result.icon = rejected ? RowIconRejected : RowIconReady;
    result.processable = !rejected;
    return result;
}

// A path that names no file, or a file that cannot be read, is given as the only reason, since the
// unknown cells of such a page merely follow from it. Otherwise the columns come first, then the
// layout, then the image. Empty for a row that has no refusal.
std::vector<std::string> RejectionReasons(const PageRow& row)
{
    if (!row.pathRefusal.empty())
        return {row.pathRefusal};
    if (!row.readRefusal.empty())
        return {row.readRefusal};
    std::vector<std::string> reasons;
    for (int column : row.rejectingColumns) {
        const auto c = static_cast<std::size_t>(column);
        // A page whose resolution is unknown has column 6 here and gives "解像度(dpi): 不明".
        reasons.push_back(std::string(Columns()[c].header) + ": " + row.cells[c]);
    }
    if (!row.layoutRefusal.empty())
        reasons.push_back(row.layoutRefusal);
    reasons.insert(reasons.end(), row.imageRefusals.begin(), row.imageRefusals.end());
    return reasons;
}

std::string RejectionReason(const PageRow& row, const std::string& separator)
{
    // The separator goes before each reason but the first, so one reason stands alone and none
    // gives an empty string.
    std::string joined;
    for (const std::string& reason : RejectionReasons(row))
        joined += (joined.empty() ? "" : separator) + reason;
    return joined;
}

// The position in this table is the column number used throughout: entry 0 has no header, and
// entries 1 to 10 belong to cells[1] to cells[10]. Inserting or moving an entry means changing the
// numbers in DescribeRow as well.
const std::array<ColumnInfo, kColumnCount>& Columns()
{
    // Built once, on the first call, so the reference handed out stays valid for later callers.
    static const std::array<ColumnInfo, kColumnCount> columns{{
        {"", 20, 1},
        {"ページ番号", 70, 1},
        {"コメント", 200, 0},
        {"元ファイル名", 300, 0},
        {"サイズ(Inch)", 80, 1},
        {"色", 60, 2},
        {"解像度(dpi)", 75, 1},
        {"ピクセル", 100, 1},
        {"エンコード", 70, 0},
        {"アプリケーション", 185, 0},
        {"改行", 60, 2},
    }};
    return columns;
}
