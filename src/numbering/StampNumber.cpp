// SPDX-License-Identifier: MIT
#include "numbering/Stamp.h"

#include "eps/ImageLayout.h"
#include "eps/ScanPrimitives.h"
#include "framework/Format.h"
#include "framework/Host.h"
#include "framework/MappedFile.h"
#include "framework/MulDiv.h"
#include "framework/ShownText.h"
#include "numbering/NumberMask.h"
#include "numbering/TextRasteriser.h"
#include "plan/CFoliotagDoc.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

// Works out where a page's number goes and draws it, with an optional halo, straight into the grey
// samples of an image held in a copy of the page's EPS file. StampFile maps the copy and
// StampBuffer takes bytes already in memory; both run the same routine, Stamp. It finds the image
// data through the page's keyword, derives anchor and halo radius from the document's settings,
// checks the layout, builds a mask and composites it. Failures come back as message texts, and the
// checks come before the drawing, so a refused page keeps its bytes.
constexpr int kTenthsPerInch = 720;
constexpr float kHaloFactor = 0.01f;
// Anchors and radii are held within this, far beyond any image, so no sum overflows.
constexpr double kFarAway = 1099511627776.0; // 2^40

// NaN is handled first because std::clamp would pass it through, and converting NaN to an integer
// is undefined. Infinities and huge values end at plus or minus 2^40, so the cast always fits.
long long Far(double value)
{
    if (std::isnan(value))
        return -static_cast<long long>(kFarAway);
    return static_cast<long long>(std::clamp(std::trunc(value), -kFarAway, kFarAway));
}

// The literal halo: a mask the size of the image, the text drawn into it once per offset and
// once more for the digits, each drawing writing its level where the text covers a pixel and
// clipped by the mask's edges only.
bool BuildLiteralMask(const TextFont& font, const std::string& text, long long x, long long y, long long r, int width,
                      int height, NumberMask& mask, int& error)
{
    // An image with no area counts as success and leaves an empty mask. The size is stored only
    // after the allocation succeeded, so a failed one never leaves a size without levels behind
    // it.
    mask = NumberMask{};
    if (width <= 0 || height <= 0)
        return true;
    try {
        mask.levels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        return false;
    }
    mask.width = width;
    mask.height = height;
    // Renders the text afresh on each call and sets its level at covered pixels only. The bounds
    // are tested in 64 bits before the index is formed, so a pen position far outside the image
    // draws nothing instead of writing out of range.
    auto draw = [&](long long px, long long py, std::uint8_t level) {
        TextCoverage coverage;
        if (!font.Render(text, coverage, error))
            return false;
        for (int j = 0; j < coverage.height; ++j) {
            const long long Y = py + coverage.top + j;
            if (Y < 0 || Y >= height)
                continue;
            for (int i = 0; i < coverage.width; ++i) {
                const long long X = px + coverage.left + i;
                if (X >= 0 && X < width && coverage.At(i, j))
                    mask.levels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(X)] = level;
            }
        }
        return true;
    };
    // With r = 3 this makes 7 * 7 = 49 drawings; with r = 0 it makes one, at the anchor itself.
    for (long long dy = -r; dy <= r; ++dy)
        for (long long dx = -r; dx <= r; ++dx)
            if (!draw(x + dx, y + dy, kMaskHalo))
                return false;
    // The digits must be drawn last: their level overwrites the halo level beneath them, and the
    // other order would bury the number in its own halo.
    return draw(x, y, kMaskDigit);
}

// The last occurrence of the keyword. In a mapped copy the search goes backward one window at
// a time and lets the pages of each window go once searched (they stay in the page cache), so
// the stamp holds a window of the copy in memory, not the whole copy, however large the page.
const unsigned char* FindKeyword(std::span<unsigned char> bytes, const std::string& keyword, bool mapped)
{
    const std::size_t size = bytes.size();
    if (!mapped)
        return FindBytesReverse(bytes.data(), keyword.c_str(), static_cast<std::ptrdiff_t>(size));
    constexpr std::size_t kWindow = std::size_t{1} << 20;
    const std::size_t n = keyword.size();
    // Using size - 1 avoids starting on an empty window: 2 MiB starts at 1 MiB, 2.5 MiB at 2 MiB.
    // Each start is a multiple of 1 MiB from the mapping's beginning, which also suits madvise,
    // since that needs a page-aligned address. An empty file gets one search of zero bytes and
    // ends.
    for (std::size_t low = size == 0 ? 0 : (size - 1) / kWindow * kWindow;; low -= kWindow) {
        // Starts in [low, low + kWindow); an occurrence may run on into the next window.
        const std::size_t high = std::min(size, low + kWindow + n - 1);
        // Windows are taken from the end, so the first hit is the last occurrence in the file. The
        // n - 1 extra bytes catch a keyword lying across the boundary with the window already
        // searched.
        if (const unsigned char* found =
                FindBytesReverse(bytes.data() + low, keyword.c_str(), static_cast<std::ptrdiff_t>(high - low)))
            return found;
        ::madvise(bytes.data() + low, std::min(kWindow, size - low), MADV_DONTNEED);
        if (low == 0)
            return nullptr;
    }
}

} // namespace

namespace stamp_messages {

std::string Open(const std::string& path, int code)
{
    return StringPrintf("ファイルオープンに失敗しました。\nファイル名=%s\nコード＝%d", ShownText(path).c_str(), code);
}

std::string Mapping(const std::string& path, int code)
{
    return StringPrintf("ファイルマッピングに失敗しました。\nファイル名=%s\nコード＝%d", ShownText(path).c_str(), code);
}

std::string View(const std::string& path, int code)
{
    return StringPrintf("ビュー取得に失敗しました。\nファイル名=%s\nコード＝%d", ShownText(path).c_str(), code);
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
    return StringPrintf("処理出来ない画像データの並びです（ブロックサイズ＝%d 予備チャンネル数＝%d 幅＝%d）。\n"
                        "ファイルコピーのみ行いました。\n 本ファイル名＝%s\n 先ファイル名=%s\n",
                        blockSize, padChannels, width, ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string InHeader(const std::string& source, const std::string& copy, const std::string& keyword)
{
    // The doubled percent sign is printf's escape and prints as one, so the user reads
    // %ImageData:.
    return StringPrintf("画像データの始まりがヘッダーの中を指しています（キーワード＝「%s」）。\n"
                        "%%ImageData:の行のキーワードを確かめて下さい。\n"
                        "ファイルコピーのみ行いました。\n 本ファイル名＝%s\n 先ファイル名=%s\n",
                        keyword.c_str(), source.c_str(), copy.c_str());
}

std::string PastEnd(const std::string& source, const std::string& copy)
{
    return StringPrintf("画像データがファイルの終わりを越えています（ファイルが途中で切れています）。\n"
                        "ファイルコピーのみ行いました。\n 本ファイル名＝%s\n 先ファイル名=%s\n",
                        ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string Mask(const std::string& source, const std::string& copy, int code)
{
    // The advice given to the user fits the cost: a larger point size or halo makes a larger mask.
    return StringPrintf("ノンブルのマスクを作成出来ませんでした。コード＝%d\nポイント数か縁取りを小さくして下さい。\n"
                        "ファイルコピーのみ行いました。\n 本ファイル名＝%s\n 先ファイル名=%s\n",
                        code, ShownText(source).c_str(), ShownText(copy).c_str());
}

} // namespace stamp_messages

std::string NumberText(int row)
{
    // Rows count from 0 and printed numbers from 1, so row 0 gives "1".
    return StringPrintf("%d", row + 1);
}

int NumberFontHeight(int pointSizeTenths, int dpi)
{
    // 720 is 72 points per inch times ten, as the size is in tenths of a point. 12 points (120) at
    // 1200 dpi gives 120 * -1200 / 720 = -200.
    return MulDiv(pointSizeTenths, -dpi, kTenthsPerInch);
}

float PlacementPercent(const CFoliotagDoc& doc, int row)
{
    // Parity comes from the index, not the printed number: row 4 is even though it prints 5, so a
    // positive mode gives m_leftX and a negative one m_rightX.
    const bool even = row % 2 == 0;
    if (doc.m_placementMode == 0)
        return doc.m_centerX;
    if (doc.m_placementMode > 0)
        return even ? doc.m_leftX : doc.m_rightX;
    return even ? doc.m_rightX : doc.m_leftX;
}

long long AnchorFromPercent(int size, float percent)
{
    // The division by 100 is done in integers, before the percentage is applied: a width of 2480
    // at 50 percent gives 24 * 50 + 0.5, so 1200. A side shorter than 100 pixels gives 0 for
    // ordinary percentages.
    return Far(static_cast<double>(size / 100) * static_cast<double>(percent) + 0.5);
}

long long HaloRadius(float borderPercent, int lineHeight)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also means no
    // halo.
    if (!(borderPercent > 0.0f))
        return 0;
    const double r =
        static_cast<double>(borderPercent) * static_cast<double>(kHaloFactor) * static_cast<double>(lineHeight) + 0.5;
    // A border of 5 percent on a line height of 200 gives 10. One of 1 percent on 30 gives 0.8,
    // which truncates to 0 and is raised to 1, so a requested halo never vanishes.
    return std::max(Far(r), 1ll);
}

PixelRect NumberRegion(long long x, long long y, long long r, const TextCoverage& text, int escapement, int width,
                       int height)
{
    long long left = x, top = y;
    // Rotated text turns about the anchor, so it can reach above and left of it.
    if (escapement % 3600 != 0 && !text.Empty()) {
        left = std::min(left, x + text.left);
        top = std::min(top, y + text.top);
    }
    // Negative sizes become 0 to keep the clamp bounds in order. An anchor at 1200, 3400 with
    // radius 10 in a 2480 x 3508 image gives a region from 1190, 3390 to the corner; an anchor
    // beyond the right edge gives one of zero width.
    const long long W = std::max(width, 0), H = std::max(height, 0);
    return PixelRect{std::clamp(left - r, 0ll, W), std::clamp(top - r, 0ll, H), W, H};
}

std::uint64_t DataStart(std::span<const unsigned char> bytes, std::uint64_t keywordOffset, std::size_t keywordLength)
{
    const std::uint64_t after = keywordOffset + keywordLength;
    // The bound is tested before both bytes are read, as the keyword may end the file. A 9-byte
    // keyword at offset 500 puts the data at 511 after CR LF and at 510 otherwise. The result can
    // lie past the end of the bytes, so callers must check it.
    if (after + 1 < bytes.size() && bytes[after] == '\r' && bytes[after + 1] == '\n')
        return after + 2;
    return after + 1;
}

namespace {

std::vector<std::string> Stamp(const CFoliotagDoc& doc, int row, std::span<unsigned char> bytes,
                               const std::string& copyPath, MaskMethod method, bool mapped)
{
    // The row must be a valid index into m_pages; it is not checked here.
    const PageRecord& page = *doc.m_pages[static_cast<std::size_t>(row)];
    std::vector<std::string> messages;

    // The image data follows the last occurrence of the keyword.
    if (page.m_dataKeyword.empty())
        return messages;
    const unsigned char* found = FindKeyword(bytes, page.m_dataKeyword, mapped);
    if (found == nullptr)
        return messages;
    const std::uint64_t dataStart =
        DataStart(bytes, static_cast<std::uint64_t>(found - bytes.data()), page.m_dataKeyword.size());

    const std::string text = NumberText(row);
    // A copy of the document's font, since the height depends on this page's resolution and the
    // document is only read.
    LogFont description = doc.m_numberFont;
    description.lfHeight = NumberFontHeight(doc.m_pointSize, page.m_dpi);
    int error = 0;
    const TextFont* font = TextFont::Shared(description, error);
    if (!font) {
        messages.push_back(stamp_messages::Measure(error));
        return messages;
    }

    const int W = page.m_widthPixels, H = page.m_heightPixels;
    const long long x = AnchorFromPercent(W, PlacementPercent(doc, row));
    const long long y = AnchorFromPercent(H, doc.m_vertY);
    const long long r = HaloRadius(doc.m_borderPercent, font->LineHeight());

    if (page.m_encoding != EncodingBinary) {
        messages.push_back(stamp_messages::Encoding(page.m_sourcePath, copyPath));
        return messages;
    }
    if (page.m_colorKind != ColorGrey) {
        messages.push_back(stamp_messages::Colour(page.m_sourcePath, copyPath));
        return messages;
    }
    const GreyImageLayout layout = LayOutGreyImage(W, H, page.m_padChannels, page.m_blockSize, dataStart, bytes.size());
    if (!layout.Supported()) {
        messages.push_back(
            stamp_messages::Layout(page.m_sourcePath, copyPath, page.m_blockSize, page.m_padChannels, W));
        return messages;
    }
    // The header is text: a keyword found no later than the %ImageData: line itself would put
    // the digits over PostScript. Only the bytes up to the data start need searching.
    const std::size_t headerBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), dataStart + std::strlen("%ImageData:")));
    if (const auto headerEnd = ImageDataLineEnd(bytes.data(), headerBytes); headerEnd && dataStart <= *headerEnd) {
        messages.push_back(stamp_messages::InHeader(page.m_sourcePath, copyPath, page.m_dataKeyword));
        return messages;
    }
    if (!layout.Inside()) {
        messages.push_back(stamp_messages::PastEnd(page.m_sourcePath, copyPath));
        return messages;
    }
    // Made only for an image that lies in the file: a damaged header can ask for gigabytes.
    NumberMask mask;
    PixelRect region;
    bool made = false;
    // Rendering comes first for both methods because the region depends on the text's coverage.
    // Running out of memory in any of these steps becomes ENOMEM and ends in the same message as a
    // failed drawing.
    try {
        TextCoverage coverage;
        made = font->Render(text, coverage, error);
        if (made) {
            region = NumberRegion(x, y, r, coverage, description.lfEscapement, W, H);
            made = method == MaskMethod::Literal ? BuildLiteralMask(*font, text, x, y, r, W, H, mask, error)
                                                 : BuildNumberMask(coverage, x, y, r, region, mask, error);
        }
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        made = false;
    }
    if (!made) {
        messages.push_back(stamp_messages::Mask(page.m_sourcePath, copyPath, error));
        return messages;
    }

    // Drawing happens in place, starting at the first image byte; the layout's stride and step
    // tell how to move between rows and samples.
    CompositeMask(mask, bytes.data() + dataStart, W, H, static_cast<int>(region.left), static_cast<int>(region.top), W,
                  H, static_cast<std::size_t>(layout.rowStride), static_cast<std::size_t>(layout.sampleStep));
    return messages;
}

} // namespace

std::vector<std::string> StampBuffer(const CFoliotagDoc& doc, int row, std::span<unsigned char> bytes,
                                     const std::string& copyPath, MaskMethod method)
{
    // Passing false for mapped matters: the windowed search releases pages with MADV_DONTNEED,
    // which on ordinary private memory would throw the contents away.
    return Stamp(doc, row, bytes, copyPath, method, false);
}

std::vector<std::string> StampFile(const CFoliotagDoc& doc, int row, const std::string& copyPath, MaskMethod method)
{
    ExclusiveFile file;
    if (!file.Open(copyPath, true))
        return {stamp_messages::Open(copyPath, file.Error())};
    FileMapping mapping;
    if (!mapping.Create(file)) {
        // The error code is read before the file is closed, so closing cannot disturb it.
        const int error = mapping.Error();
        file.Close();
        return {stamp_messages::Mapping(copyPath, error)};
    }
    if (!mapping.MapView()) {
        const int error = mapping.Error();
        file.Close();
        return {stamp_messages::View(copyPath, error)};
    }
    auto messages = Stamp(doc, row, std::span<unsigned char>(mapping.Data(), mapping.Size()), copyPath, method, true);
    // The view is released before the file under it is closed, and both before the messages go
    // back to the caller.
    mapping.UnmapView();
    file.Close();
    return messages;
}

void CFoliotagDoc::StampNumber(int row, std::string copyPath)
{
    // StampFile has finished and closed the copy before the first message box opens, so the file
    // is not held while the user reads.
    for (const auto& message : StampFile(*this, row, copyPath))
        GetHost().MessageBox(message);
}
