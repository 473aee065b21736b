// SPDX-License-Identifier: MIT
#include "numbering/Stamp.h"

#include "eps/DataSite.h"
#include "eps/FileSearch.h"
#include "eps/GreyPlane.h"
#include "eps/HexData.h"
#include "eps/ImageLayout.h"
#include "eps/SampleDecode.h"
#include "eps/ScanPrimitives.h"
#include "framework/BlockReader.h"
#include "framework/ExclusiveFile.h"
#include "framework/Format.h"
#include "framework/Host.h"
#include "framework/MulDiv.h"
#include "framework/PerThread.h"
#include "framework/ShownText.h"
#include "numbering/HiddenMask.h"
#include "numbering/ImageSite.h"
#include "numbering/NumberMask.h"
#include "numbering/SampleRoles.h"
#include "numbering/StampedNumber.h"
#include "numbering/TextRasteriser.h"
#include "numbering/TrimFrame.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <unistd.h>

namespace {

constexpr int kTenthsPerInch = 720;
constexpr float kHaloFactor = 0.01f;
// Anchors and radii are held within this, far beyond any image, so no sum overflows.
constexpr double kFarAway = 1099511627776.0; // 2^40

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
    for (long long dy = -r; dy <= r; ++dy)
        for (long long dx = -r; dx <= r; ++dx)
            if (!draw(x + dx, y + dy, kMaskHalo))
                return false;
    return draw(x, y, kMaskDigit);
}

// A number's mask with the corner of the region the compositing visits.
struct PlacedMask {
    NumberMask mask;
    int left = 0, top = 0;
};

// The rows and columns of the image some masks cover, as the compositing clips them.
struct Cover {
    long long x0, y0, x1, y1;
    std::vector<const PlacedMask*> masks;
};

// The covers of the masks in the order of their rows; masks whose rows meet share one, so that
// each byte is read and written once, in file order.
std::vector<Cover> JoinedCovers(std::span<const PlacedMask> masks, int width, int height)
{
    std::vector<Cover> covers;
    for (const PlacedMask& placed : masks) {
        const NumberMask& mask = placed.mask;
        if (mask.Empty())
            continue;
        const long long x0 = std::max({static_cast<long long>(placed.left), 0ll, mask.left});
        const long long y0 = std::max({static_cast<long long>(placed.top), 0ll, mask.top});
        const long long x1 = std::min(static_cast<long long>(width), mask.left + mask.width);
        const long long y1 = std::min(static_cast<long long>(height), mask.top + mask.height);
        if (x1 > x0 && y1 > y0)
            covers.push_back({x0, y0, x1, y1, {&placed}});
    }
    std::sort(covers.begin(), covers.end(), [](const Cover& a, const Cover& b) { return a.y0 < b.y0; });
    std::vector<Cover> joined;
    for (Cover& cover : covers) {
        if (!joined.empty() && cover.y0 < joined.back().y1) {
            Cover& last = joined.back();
            last.x0 = std::min(last.x0, cover.x0);
            last.x1 = std::max(last.x1, cover.x1);
            last.y1 = std::max(last.y1, cover.y1);
            last.masks.insert(last.masks.end(), cover.masks.begin(), cover.masks.end());
        } else {
            joined.push_back(std::move(cover));
        }
    }
    return joined;
}

// The page's bytes as the stamp reads and changes them.
class PageBytes {
public:
    virtual ~PageBytes() = default;
    virtual std::uint64_t Size() = 0;
    // The last occurrence of the keyword.
    virtual std::optional<std::uint64_t> FindLast(const std::string& keyword) = 0;
    virtual std::span<const unsigned char> Range(std::uint64_t from, std::uint64_t to) = 0;
    // Where no image byte can come before (HeaderEndIn).
    virtual std::optional<std::uint64_t> HeaderEnd() = 0;
    // The masks composited into the image whose rows start at dataStart, every stride bytes,
    // its samples every step bytes; false with the errno value in error when the changed
    // bytes could not be written.
    virtual bool Composite(std::span<const PlacedMask> masks, std::uint64_t dataStart, int width, int height,
                           std::size_t stride, std::size_t step, int& error) = 0;
    // The bytes written at offset; false with the errno value in error when they could not be.
    virtual bool Write(std::uint64_t at, std::span<const unsigned char> bytes, int& error) = 0;
    // A range read came back shorter than the file was: the file got shorter while it was read.
    virtual void ReadShort() {}
};

class MemoryPage final : public PageBytes {
public:
    explicit MemoryPage(std::span<unsigned char> bytes) : m_bytes(bytes) {}
    std::uint64_t Size() override { return m_bytes.size(); }
    std::optional<std::uint64_t> FindLast(const std::string& keyword) override
    {
        const unsigned char* found =
            FindBytesReverse(m_bytes.data(), keyword.c_str(), static_cast<std::ptrdiff_t>(m_bytes.size()));
        if (found == nullptr)
            return std::nullopt;
        return static_cast<std::uint64_t>(found - m_bytes.data());
    }
    std::span<const unsigned char> Range(std::uint64_t from, std::uint64_t to) override
    {
        to = std::min<std::uint64_t>(to, m_bytes.size());
        if (from >= to)
            return {};
        return {m_bytes.data() + from, static_cast<std::size_t>(to - from)};
    }
    std::optional<std::uint64_t> HeaderEnd() override { return HeaderEndIn(m_bytes); }
    bool Composite(std::span<const PlacedMask> masks, std::uint64_t dataStart, int width, int height,
                   std::size_t stride, std::size_t step, int&) override
    {
        for (const PlacedMask& placed : masks)
            CompositeMask(placed.mask, m_bytes.data() + dataStart, width, height, placed.left, placed.top, width,
                          height, stride, step);
        return true;
    }
    bool Write(std::uint64_t at, std::span<const unsigned char> bytes, int&) override
    {
        std::memcpy(m_bytes.data() + at, bytes.data(), bytes.size());
        return true;
    }

private:
    std::span<unsigned char> m_bytes;
};

// A page's file: searched and read in blocks through one descriptor (the copy, or the source
// it was copied from, whose bytes are the same and already in the page cache), the changed
// rows written into the copy with pwrite. When the file read from turns out shorter than
// the copy, nothing is written and Retry() tells the caller to read the copy itself.
class FilePage final : public PageBytes {
public:
    // With a sink, the changed rows go to it instead of into a file.
    // With found, the keyword's last occurrence is known already.
    FilePage(int readFrom, int writeTo, std::uint64_t size, const StampSink* sink = nullptr,
             const FoundKeyword* found = nullptr)
        : m_reader(readFrom, size), m_out(writeTo), m_sink(sink), m_given(found)
    {
    }
    bool Retry() const { return m_retry; }
    bool Shortened() const { return m_reader.Shortened(); }
    int ReadError() const { return m_reader.Error(); }

    std::uint64_t Size() override { return m_reader.End(); }
    std::optional<std::uint64_t> FindLast(const std::string& keyword) override
    {
        m_found = m_given != nullptr ? *m_given : FindInFileReverse(m_reader, keyword.c_str(), m_reader.End());
        return m_found;
    }
    // Where the search found the keyword, once it searched.
    std::optional<std::uint64_t> Found() const { return m_found; }
    std::span<const unsigned char> Range(std::uint64_t from, std::uint64_t to) override
    {
        return m_reader.Range(from, to);
    }
    std::optional<std::uint64_t> HeaderEnd() override { return HeaderEndIn(m_reader); }
    bool Composite(std::span<const PlacedMask> masks, std::uint64_t dataStart, int width, int height,
                   std::size_t stride, std::size_t step, int& error) override
    {
        for (const Cover& cover : JoinedCovers(masks, width, height))
            if (!CompositeRows(cover.masks, cover.x0, cover.y0, cover.x1, cover.y1, dataStart, width, height, stride,
                               step, error))
                return false;
        return true;
    }

private:
    bool CompositeRows(const std::vector<const PlacedMask*>& masks, long long x0, long long y0, long long x1,
                       long long y1, std::uint64_t dataStart, int width, int height, std::size_t stride,
                       std::size_t step, int& error)
    {
        // Rows go through a bounded buffer a few at a time; each batch is read from the first
        // sample of its first row to the last sample the masks cover in its last row.
        constexpr std::uint64_t kBatchBytes = std::uint64_t{4} << 20;
        const std::uint64_t rowsPerBatch = std::max<std::uint64_t>(1, kBatchBytes / stride);
        for (long long ya = y0; ya < y1;) {
            const long long yb = std::min<long long>(y1, ya + static_cast<long long>(rowsPerBatch));
            const std::uint64_t from = dataStart + static_cast<std::uint64_t>(ya) * stride;
            const std::uint64_t length =
                static_cast<std::uint64_t>(yb - ya - 1) * stride + static_cast<std::uint64_t>(x1 - 1) * step + 1;
            const auto bytes = m_reader.Range(from, from + length);
            if (bytes.size() != length) {
                // The file read from got shorter since the image was found in it.
                m_retry = true;
                error = EIO;
                return false;
            }
            std::vector<unsigned char>& rows = Rows(static_cast<std::size_t>(length));
            std::memcpy(rows.data(), bytes.data(), bytes.size());
            for (const PlacedMask* placed : masks)
                CompositeMask(placed->mask, rows.data(), width, height, placed->left, placed->top, width,
                              static_cast<int>(yb), stride, step, ya);
            const std::size_t skip = static_cast<std::size_t>(x0) * step;
            if (!WriteAll(rows.data() + skip, static_cast<std::size_t>(length) - skip,
                          from + static_cast<std::uint64_t>(skip), error))
                return false;
            ya = yb;
        }
        return true;
    }

public:
    bool Write(std::uint64_t at, std::span<const unsigned char> bytes, int& error) override
    {
        return WriteAll(bytes.data(), bytes.size(), at, error);
    }
    void ReadShort() override { m_retry = true; }

private:
    // Kept for the thread's next page: a fresh large allocation faults in every page again.
    static std::vector<unsigned char>& Rows(std::size_t length)
    {
        struct Rows {
            std::vector<unsigned char> bytes;
        };
        std::vector<unsigned char>& rows = PerThread<Rows>().bytes;
        rows.resize(length);
        return rows;
    }
    bool WriteAll(const unsigned char* data, std::size_t length, std::uint64_t at, int& error)
    {
        if (m_sink != nullptr) {
            (*m_sink)(at, {data, length});
            return true;
        }
        while (length > 0) {
            const ssize_t n = ::pwrite(m_out, data, length, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                return false;
            }
            data += n;
            length -= static_cast<std::size_t>(n);
            at += static_cast<std::uint64_t>(n);
        }
        return true;
    }

    BlockReader m_reader;
    int m_out;
    const StampSink* m_sink;
    const FoundKeyword* m_given;
    std::optional<std::uint64_t> m_found;
    bool m_retry = false;
};

// Finds the hex digits of ASCII hex data by their index, reading on from the last one found.
class HexCursor {
public:
    HexCursor(PageBytes& bytes, std::uint64_t dataStart) : m_bytes(bytes), m_offset(dataStart) {}
    // The file offset of hex digit index (counted from the data start), not before the last one
    // asked for; nothing when the file ends first.
    std::optional<std::uint64_t> Seek(std::uint64_t index)
    {
        constexpr std::uint64_t kBlock = 64 * 1024;
        const std::uint64_t size = m_bytes.Size();
        while (m_offset < size) {
            const auto block = m_bytes.Range(m_offset, std::min(size, m_offset + kBlock));
            if (block.empty())
                return std::nullopt;
            for (std::size_t i = 0; i < block.size(); ++i) {
                if (!IsHexDigit(block[i]))
                    continue;
                if (m_digit == index) {
                    m_offset += i;
                    return m_offset;
                }
                ++m_digit;
            }
            m_offset += block.size();
        }
        return std::nullopt;
    }

private:
    PageBytes& m_bytes;
    std::uint64_t m_offset;
    std::uint64_t m_digit = 0;
};

// The bytes [from, to) copied out of the page, or false when the page ends before to.
bool CopyRange(PageBytes& bytes, std::uint64_t from, std::uint64_t to, std::vector<unsigned char>& out)
{
    const auto range = bytes.Range(from, to);
    if (range.size() != to - from) {
        bytes.ReadShort();
        return false;
    }
    out.assign(range.begin(), range.end());
    return true;
}

// The pixels x0 <= x < x1 of the rows y0 <= y < y1 of an image of any layout, binary or ASCII
// hex, a few rows at a time: read, decoded into data bytes and given to visit (the bytes, the
// data index of the first, the rows ya <= y < yb), which may change them; with write they are
// encoded again and written back where they were read, so the file keeps its length and every
// byte outside the samples visit changed. A cursor asked for rows in file order finds them.
template <typename Visit>
bool VisitImageRows(PageBytes& bytes, std::uint64_t dataStart, const ImageLayout& layout, bool hex, HexCursor& cursor,
                    long long x0, long long y0, long long x1, long long y1, bool write, int& error, Visit&& visit)
{
    constexpr std::uint64_t kBatchBytes = std::uint64_t{1} << 20;
    const std::uint64_t rowsPerBatch =
        std::max<std::uint64_t>(1, kBatchBytes / std::max<std::uint64_t>(1, layout.rowStride));
    bool upper = true;
    if (hex && write)
        upper = HexLettersUpper(bytes.Range(dataStart, std::min(bytes.Size(), dataStart + 4096)));
    std::vector<unsigned char> raw, decoded;
    for (long long ya = y0; ya < y1;) {
        const long long yb = std::min<long long>(y1, ya + static_cast<long long>(rowsPerBatch));
        const std::uint64_t d0 = layout.RowFirst(static_cast<std::uint64_t>(x0), static_cast<std::uint64_t>(ya));
        const std::uint64_t d1 = layout.RowEnd(static_cast<std::uint64_t>(x1), static_cast<std::uint64_t>(yb - 1));
        std::uint64_t rawFrom = dataStart + d0, rawTo = dataStart + d1;
        if (hex) {
            const auto first = cursor.Seek(2 * d0);
            const auto last = first ? cursor.Seek(2 * d1 - 1) : std::nullopt;
            if (!last) {
                bytes.ReadShort();
                error = EIO;
                return false;
            }
            rawFrom = *first;
            rawTo = *last + 1;
        }
        if (!CopyRange(bytes, rawFrom, rawTo, raw)) {
            error = EIO;
            return false;
        }
        if (hex) {
            decoded.resize(static_cast<std::size_t>(d1 - d0));
            static_cast<void>(DecodeHex(raw, decoded));
        } else {
            decoded = raw;
        }
        visit(decoded.data(), d0, ya, yb);
        if (write) {
            if (hex)
                EncodeHexInPlace(raw, decoded, upper);
            else
                raw = decoded;
            if (!bytes.Write(rawFrom, raw, error))
                return false;
        }
        ya = yb;
    }
    return true;
}

// The masks composited into an image of any layout, each with its roles' samples (swapped for a
// mask knocked out). Masks whose rows meet are written in one pass.
bool CompositeImage(PageBytes& bytes, std::span<const PlacedMask> masks, std::uint64_t dataStart,
                    const ImageLayout& layout, const RoleSamples& roles, bool hex, int width, int height, int& error)
{
    HexCursor cursor(bytes, dataStart);
    for (const Cover& cover : JoinedCovers(masks, width, height)) {
        const auto composite = [&](unsigned char* data, std::uint64_t first, long long ya, long long yb) {
            for (const PlacedMask* placed : cover.masks)
                CompositeSamples(placed->mask, layout, roles, data, first, std::max<long long>(cover.x0, placed->left),
                                 cover.x1, std::max<long long>(ya, placed->top), yb);
        };
        if (!VisitImageRows(bytes, dataStart, layout, hex, cursor, cover.x0, cover.y0, cover.x1, cover.y1, true, error,
                            composite))
            return false;
    }
    return true;
}

// Whether the image of any layout under the mask's pixels (digits and halo) is darker than
// middle grey on average, its pixels' grey levels as the previews show them. Rows the file no
// longer holds count as not dark; the compositing finds them missing.
bool DarkUnderImage(const NumberMask& mask, PageBytes& bytes, std::uint64_t dataStart, const ImageLayout& layout,
                    const PageRecord& page, bool hex, int width, int height)
{
    const long long x0 = std::max(0ll, mask.left), y0 = std::max(0ll, mask.top);
    const long long x1 = std::min<long long>(width, mask.left + mask.width);
    const long long y1 = std::min<long long>(height, mask.top + mask.height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    unsigned long long sum = 0, count = 0;
    const auto add = [&](const unsigned char* data, std::uint64_t first, long long ya, long long yb) {
        for (long long y = ya; y < yb; ++y)
            for (long long x = x0; x < x1; ++x)
                if (mask.At(x, y) != kMaskNothing) {
                    sum += GreyLevelAt(data, first, layout, page.m_colorKind, page.m_sampleDecode,
                                       static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
                    ++count;
                }
    };
    HexCursor cursor(bytes, dataStart);
    int error = 0;
    if (!VisitImageRows(bytes, dataStart, layout, hex, cursor, x0, y0, x1, y1, false, error, add))
        return false;
    return count > 0 && sum < 128ull * count;
}

// Whether ASCII hex data from dataStart holds the digits of imageBytes bytes.
bool HexDataInside(PageBytes& bytes, std::uint64_t dataStart, std::uint64_t imageBytes)
{
    if (imageBytes == 0 || imageBytes > UINT64_MAX / 2)
        return false;
    HexCursor cursor(bytes, dataStart);
    return cursor.Seek(2 * imageBytes - 1).has_value();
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

std::string Read(const std::string& path, int code)
{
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
    return StringPrintf("処理出来ない画像データの並びです（ブロックサイズ＝%d 予備チャンネル数＝%d 幅＝%d）。\n"
                        " 本ファイル名＝%s\n 先ファイル名=%s\n",
                        blockSize, padChannels, width, ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string InHeader(const std::string& source, const std::string& copy, const std::string& keyword)
{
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
    return StringPrintf("%s\nファイルコピーのみ行いました。\n 本ファイル名＝%s\n 先ファイル名=%s\n", reason.c_str(),
                        ShownText(source).c_str(), ShownText(copy).c_str());
}

std::string Depth(const std::string& source, const std::string& copy, int bits, bool allFormats)
{
    return StringPrintf("処理出来ないビット数です（%dビット。%sだけ処理できます）。\n"
                        " 本ファイル名＝%s\n 先ファイル名=%s\n",
                        bits, allFormats ? "8ビットのグレイ・RGB・CMYKと1ビットの白黒2値" : "8ビットのグレイ",
                        ShownText(source).c_str(), ShownText(copy).c_str());
}

} // namespace stamp_messages

std::optional<std::string> StampedText(const PageRecord& page, const NumberingSettings& settings, int row)
{
    const auto number = StampedNumber(page, settings, row);
    if (!number)
        return std::nullopt;
    return StringPrintf("%d", *number);
}

int NumberFontHeight(int pointSizeTenths, int dpi)
{
    return MulDiv(pointSizeTenths, -dpi, kTenthsPerInch);
}

float PlacementPercent(const NumberingSettings& settings, int row)
{
    const bool even = row % 2 == 0;
    if (settings.m_placementMode == 0)
        return settings.m_centerX;
    if (settings.m_placementMode > 0)
        return even ? settings.m_leftX : settings.m_rightX;
    return even ? settings.m_rightX : settings.m_leftX;
}

long long AlignToAnchor(long long x, const NumberingSettings& settings, int row, const TextCoverage& text)
{
    const NumberAlign align = AlignmentOf(settings, row);
    // A plan without an alignment keeps the pen position it always had.
    if (text.Empty() || (align == NumberAlign::Left && settings.m_numberAlign == NumberAlign::Left))
        return x;
    const long long inkLeft = text.left;
    switch (align) {
    case NumberAlign::Right:
        return x - (inkLeft + text.width);
    case NumberAlign::Centre:
        return x - (inkLeft + text.width / 2);
    default:
        return x - inkLeft;
    }
}

long long AnchorFromPercent(int size, float percent)
{
    return Far(static_cast<double>(size / 100) * static_cast<double>(percent) + 0.5);
}

long long HaloRadius(float borderPercent, int lineHeight)
{
    if (!(borderPercent > 0.0f))
        return 0;
    const double r =
        static_cast<double>(borderPercent) * static_cast<double>(kHaloFactor) * static_cast<double>(lineHeight) + 0.5;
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
    const long long W = std::max(width, 0), H = std::max(height, 0);
    return PixelRect{std::clamp(left - r, 0ll, W), std::clamp(top - r, 0ll, H), W, H};
}

std::uint64_t DataStart(std::span<const unsigned char> bytes, std::uint64_t keywordOffset, std::size_t keywordLength)
{
    const std::uint64_t after = keywordOffset + keywordLength;
    if (after + 1 < bytes.size() && bytes[after] == '\r' && bytes[after + 1] == '\n')
        return after + 2;
    return after + 1;
}

namespace {

// Whether the image under the mask's pixels (digits and halo) is darker than middle grey on
// average. Rows the file no longer holds count as not dark; the compositing finds them missing.
bool DarkUnder(const NumberMask& mask, PageBytes& bytes, std::uint64_t dataStart, int width, int height,
               std::size_t stride, std::size_t step)
{
    const long long x0 = std::max(0ll, mask.left), y0 = std::max(0ll, mask.top);
    const long long x1 = std::min<long long>(width, mask.left + mask.width);
    const long long y1 = std::min<long long>(height, mask.top + mask.height);
    unsigned long long sum = 0, count = 0;
    for (long long y = y0; y < y1 && x1 > x0; ++y) {
        const std::uint64_t from =
            dataStart + static_cast<std::uint64_t>(y) * stride + static_cast<std::uint64_t>(x0) * step;
        const std::uint64_t length = static_cast<std::uint64_t>(x1 - 1 - x0) * step + 1;
        const auto row = bytes.Range(from, from + length);
        if (row.size() != length)
            return false;
        for (long long x = x0; x < x1; ++x)
            if (mask.At(x, y) != kMaskNothing) {
                sum += row[static_cast<std::size_t>(x - x0) * step];
                ++count;
            }
    }
    return count > 0 && sum < 128ull * count;
}

int PageCount(const CFoliotagDoc& doc)
{
    return static_cast<int>(doc.m_pageCount);
}

// The run's message for a page whose image the stamp cannot write into (none where the keyword
// is empty or not in the file: the run says that itself).
std::string SiteMessage(const ImageSite& site, const PageRecord& page, PageFormats formats, const std::string& copyPath)
{
    const std::string& source = page.m_sourcePath;
    switch (site.refusal) {
    case SiteRefusal::None:
    case SiteRefusal::NoKeyword:
        return {};
    case SiteRefusal::Encoding:
        return stamp_messages::Encoding(source, copyPath);
    case SiteRefusal::Colour:
        return stamp_messages::Colour(source, copyPath);
    case SiteRefusal::Depth:
        return stamp_messages::Depth(source, copyPath, page.m_bitsPerChannel, formats == PageFormats::All);
    case SiteRefusal::HexMarkedBinary:
        return stamp_messages::Decode(source, copyPath,
                                      "%ImageData:はバイナリですが、データはASCII hexとして読まれます。");
    case SiteRefusal::Plates:
        return stamp_messages::Decode(source, copyPath, "DCSの色版ファイルのページには書き込めません。");
    case SiteRefusal::Decode:
        return stamp_messages::Decode(source, copyPath, site.decodeReason);
    case SiteRefusal::Layout:
        return stamp_messages::Layout(source, copyPath, page.m_blockSize, page.m_padChannels, page.m_widthPixels);
    case SiteRefusal::InHeader:
        return stamp_messages::InHeader(source, copyPath, page.m_dataKeyword);
    case SiteRefusal::PastEnd:
        return stamp_messages::PastEnd(source, copyPath);
    }
    return {};
}

// code gets the errno value of a failure the system caused (font, memory, a write).
// numberArea, when given, gets the pixels the visible number's mask covers in the image.
StampResult Stamp(const PageRecord& page, const NumberingSettings& settings, int row, int pageCount, PageBytes& bytes,
                  const std::string& copyPath, MaskMethod method, std::vector<std::string>& messages, int& code,
                  std::optional<PixelRect>* numberArea = nullptr)
{
    const std::optional<std::string> stamped = StampedText(page, settings, row);
    const std::optional<int> hidden = HiddenNumber(page, settings, row, pageCount);
    if (!stamped && !hidden)
        return StampResult::Unchanged;

    // The image data follows the last occurrence of the keyword.
    if (page.m_dataKeyword.empty())
        return StampResult::Unchanged;
    const auto found = bytes.FindLast(page.m_dataKeyword);
    if (!found)
        return StampResult::Unchanged;
    PageFileFacts facts;
    facts.size = bytes.Size();
    facts.dataStart =
        *found + DataStart(bytes.Range(*found, *found + page.m_dataKeyword.size() + 2), 0, page.m_dataKeyword.size());
    facts.headerEnd = bytes.HeaderEnd();
    facts.hexHolds = [&bytes](std::uint64_t dataStart, std::uint64_t imageBytes) {
        return HexDataInside(bytes, dataStart, imageBytes);
    };
    // The forecast's own decision, on the bytes about to be changed.
    const ImageSite site = LocateImage(page, settings.m_formats, facts);
    if (!site.Writable()) {
        if (const std::string message = SiteMessage(site, page, settings.m_formats, copyPath); !message.empty())
            messages.push_back(message);
        return StampResult::Unchanged;
    }
    const std::uint64_t dataStart = site.dataStart;

    LogFont description = settings.m_numberFont;
    description.lfHeight = NumberFontHeight(settings.m_pointSize, page.m_dpi);
    int error = 0;
    const TextFont* font = nullptr;
    if (stamped) {
        font = TextFont::Shared(description, error);
        if (!font) {
            messages.push_back(stamp_messages::Measure(error));
            code = error;
            return StampResult::Unchanged;
        }
    }

    const int W = page.m_widthPixels, H = page.m_heightPixels;
    const NumberAnchor anchor = NumberAnchorOf(page, settings, row);
    const long long anchorX = anchor.x;
    const long long y = anchor.y;
    const long long r = font ? HaloRadius(settings.m_borderPercent, font->LineHeight()) : 0;
    const bool hex = site.hex;
    const bool general = site.general;
    const GreyImageLayout& layout = site.grey;
    const ImageLayout& image = site.image;
    // Made only for an image that lies in the file: a damaged header can ask for gigabytes.
    std::vector<PlacedMask> masks;
    bool made = true;
    try {
        if (stamped) {
            const std::string& text = *stamped;
            TextCoverage coverage;
            made = font->Render(text, coverage, error);
            if (made) {
                const long long x = AlignToAnchor(anchorX, settings, row, coverage);
                const PixelRect region = NumberRegion(x, y, r, coverage, description.lfEscapement, W, H);
                PlacedMask& visible = masks.emplace_back();
                visible.left = static_cast<int>(region.left);
                visible.top = static_cast<int>(region.top);
                made = method == MaskMethod::Literal ? BuildLiteralMask(*font, text, x, y, r, W, H, visible.mask, error)
                                                     : BuildNumberMask(coverage, x, y, r, region, visible.mask, error);
            }
        }
        if (made && hidden) {
            PlacedMask& spine = masks.emplace_back();
            made = BuildHiddenMask(page, settings, row, StringPrintf("%d", *hidden), spine.mask, error);
            spine.left = static_cast<int>(std::clamp<long long>(spine.mask.left, 0, W));
            spine.top = static_cast<int>(std::clamp<long long>(spine.mask.top, 0, H));
        }
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        made = false;
    }
    if (!made) {
        messages.push_back(stamp_messages::Mask(page.m_sourcePath, copyPath, error));
        code = error;
        return StampResult::Unchanged;
    }

    if (numberArea != nullptr && stamped) {
        const PlacedMask& visible = masks.front();
        const PixelRect area{std::max({static_cast<long long>(visible.left), 0ll, visible.mask.left}),
                             std::max({static_cast<long long>(visible.top), 0ll, visible.mask.top}),
                             std::min<long long>(W, visible.mask.left + visible.mask.width),
                             std::min<long long>(H, visible.mask.top + visible.mask.height)};
        if (!visible.mask.Empty() && area.right > area.left && area.bottom > area.top)
            *numberArea = area;
    }
    const auto stride = static_cast<std::size_t>(layout.rowStride);
    const auto step = static_cast<std::size_t>(layout.sampleStep);
    for (PlacedMask& placed : masks)
        placed.mask.knockout = settings.m_knockout == Knockout::Always ||
                               (settings.m_knockout == Knockout::Auto &&
                                (general ? DarkUnderImage(placed.mask, bytes, dataStart, image, page, hex, W, H)
                                         : DarkUnder(placed.mask, bytes, dataStart, W, H, stride, step)));
    const bool written = general ? CompositeImage(bytes, masks, dataStart, image,
                                                  SamplesOf(page.m_colorKind, page.m_sampleDecode), hex, W, H, error)
                                 : bytes.Composite(masks, dataStart, W, H, stride, step, error);
    if (!written) {
        messages.push_back(stamp_messages::Write(copyPath, error));
        code = error;
        return StampResult::WriteFailed;
    }
    return StampResult::Stamped;
}

} // namespace

std::vector<std::string> StampBuffer(const CFoliotagDoc& doc, int row, std::span<unsigned char> bytes,
                                     const std::string& copyPath, MaskMethod method)
{
    MemoryPage page(bytes);
    std::vector<std::string> messages;
    int code = 0;
    static_cast<void>(Stamp(*doc.m_pages[static_cast<std::size_t>(row)], doc.m_numbering, row, PageCount(doc), page,
                            copyPath, method, messages, code));
    return messages;
}

StampResult StampInto(const CFoliotagDoc& doc, int row, int readFrom, int writeTo, std::uint64_t size,
                      const std::string& copyPath, std::vector<std::string>& messages, MaskMethod method, int* code,
                      const FoundKeyword* foundKeyword)
{
    return StampInto(*doc.m_pages[static_cast<std::size_t>(row)], doc, row, readFrom, writeTo, size, copyPath, messages,
                     method, code, foundKeyword);
}

StampResult StampInto(const PageRecord& record, const CFoliotagDoc& doc, int row, int readFrom, int writeTo,
                      std::uint64_t size, const std::string& copyPath, std::vector<std::string>& messages,
                      MaskMethod method, int* code, const FoundKeyword* foundKeyword)
{
    int failure = 0;
    // A file of 0 bytes holds no image.
    if (size == 0) {
        messages.push_back(stamp_messages::Mapping(copyPath, EINVAL));
        return StampResult::Unchanged;
    }
    std::vector<std::string> found;
    FilePage page(readFrom, writeTo, size, nullptr, foundKeyword);
    StampResult result = Stamp(record, doc.m_numbering, row, PageCount(doc), page, copyPath, method, found, failure);
    int readError = page.ReadError();
    bool retry = page.Retry();
    if ((retry || page.Shortened()) && readFrom != writeTo) {
        found.clear();
        failure = 0;
        FilePage copy(writeTo, writeTo, size, nullptr, foundKeyword);
        result = Stamp(record, doc.m_numbering, row, PageCount(doc), copy, copyPath, method, found, failure);
        readError = copy.ReadError();
        retry = copy.Retry();
    }
    // What the stamp saw of a copy it could not read whole, or that another program cut short
    // while it was stamped, is not the page.
    if (readError != 0) {
        found = {stamp_messages::Read(copyPath, readError)};
        failure = readError;
        result = result == StampResult::WriteFailed ? result : StampResult::Unchanged;
    } else if (retry) {
        found = {stamp_messages::PastEnd(record.m_sourcePath, copyPath)};
        result = result == StampResult::WriteFailed ? result : StampResult::Unchanged;
    }
    messages.insert(messages.end(), found.begin(), found.end());
    if (code != nullptr)
        *code = failure;
    return result;
}

std::vector<std::string> StampFile(const CFoliotagDoc& doc, int row, const std::string& copyPath, MaskMethod method)
{
    ExclusiveFile file;
    if (!file.Open(copyPath, true))
        return {stamp_messages::Open(copyPath, file.Error())};
    std::vector<std::string> messages;
    // A failed write has its message among the others, which is all the caller is told.
    static_cast<void>(StampInto(doc, row, file.Fd(), file.Fd(), file.Size(), copyPath, messages, method));
    return messages;
}

std::vector<std::string> StampToSink(const CFoliotagDoc& doc, int row, int readFrom, std::uint64_t size,
                                     const StampSink& sink, bool& composited, const std::string& copyPath,
                                     std::optional<std::uint64_t>* keywordAt, std::optional<PixelRect>* numberArea)
{
    composited = false;
    if (keywordAt != nullptr)
        keywordAt->reset();
    if (numberArea != nullptr)
        numberArea->reset();
    const PageRecord& record = *doc.m_pages[static_cast<std::size_t>(row)];
    if (size == 0)
        return {stamp_messages::Mapping(record.m_sourcePath, EINVAL)};
    std::vector<std::string> messages;
    FilePage page(readFrom, -1, size, &sink);
    int code = 0;
    const StampResult result =
        Stamp(record, doc.m_numbering, row, PageCount(doc), page, copyPath.empty() ? record.m_sourcePath : copyPath,
              MaskMethod::Dilation, messages, code, numberArea);
    if (page.ReadError() != 0)
        return {stamp_messages::Read(record.m_sourcePath, page.ReadError())};
    if (page.Retry() || page.Shortened()) {
        // The file got shorter while it was read: what was handed on may not be its stamp.
        return {stamp_messages::PastEnd(record.m_sourcePath, record.m_sourcePath)};
    }
    composited = result == StampResult::Stamped;
    if (keywordAt != nullptr)
        *keywordAt = page.Found();
    return messages;
}
