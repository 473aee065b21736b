// SPDX-License-Identifier: MIT
#include "ui/PagePicture.h"

#include "eps/ImageLayout.h"
#include "eps/ImageRows.h"
#include "eps/ScanPrimitives.h"
#include "framework/AtomicFile.h"
#include "framework/CException.h"
#include "numbering/DecodedImage.h"
#include "numbering/Forecast.h"
#include "numbering/HiddenMask.h"
#include "numbering/Run.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Where the grey samples lie in a page's file, and the image's size.
struct GreyLayout {
    // Gives the file offset of a sample; neighbouring samples of a row lie sampleStep bytes apart.
    GreyImageLayout place;
    int width = 0;
    int height = 0;
    // Bytes from a row's first sample to its last, inclusive.
    std::size_t RowSpan() const
    {
        // For width 100 and sampleStep 4 this is 99 * 4 + 1 = 397. The bytes after the last sample
        // are left out, so reading the last row never asks for more than the image needs. The
        // width must be at least 1.
        return static_cast<std::size_t>((static_cast<std::uint64_t>(width) - 1) * place.sampleStep + 1);
    }
    std::uint64_t RowOffset(int y) const { return place.Offset(0, static_cast<std::uint64_t>(y)); }
};

// The layout the stamp writes into, the data starting after the keyword at keywordOffset and
// its line end (next: the two bytes after the keyword); false when the samples do not lie
// whole in fileSize bytes.
bool LayoutAfterKeyword(const PageRecord& page, std::uint64_t keywordOffset, const unsigned char next[2],
                        std::uint64_t fileSize, GreyLayout& layout)
{
    const std::uint64_t after = keywordOffset + page.m_dataKeyword.size();
    // CR LF counts as one line end of two bytes, and anything else as a single byte. For a 9-byte
    // keyword at 1000, after is 1009, so the data starts at 1011 behind CR LF and at 1010
    // otherwise. The size test makes sure that both bytes belong to the file.
    const std::uint64_t start = after + 1 < fileSize && next[0] == '\r' && next[1] == '\n' ? after + 2 : after + 1;
    layout.place =
        LayOutGreyImage(page.m_widthPixels, page.m_heightPixels, page.m_padChannels, page.m_blockSize, start, fileSize);
    layout.width = page.m_widthPixels;
    layout.height = page.m_heightPixels;
    return layout.place.Inside();
}

// Fits the page into room with its proportions kept, and never enlarges it: 2000 x 4000 in 400 x
// 400 becomes 200 x 400, while 300 x 200 stays as it is. Neither side drops below 1, so 10000 x 2
// in 100 x 100 becomes 100 x 1 instead of an empty image.
QSize ReducedSize(int width, int height, QSize room)
{
    QSize size(width, height);
    if (width > room.width() || height > room.height())
        size = QSize(width, height).scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

// The reduced image, each shown pixel taken from the page pixel at its centre; row(y) gives
// the page's row y (null when it cannot be read, which leaves the shown row white). For a page
// read from its file: only the rows shown are read.
template <typename RowReader> QImage Reduce(const GreyLayout& layout, QSize room, RowReader row)
{
    const QSize size = ReducedSize(layout.width, layout.height, room);
    QImage image(size, QImage::Format_Grayscale8);
    if (image.isNull())
        throw std::bad_alloc();
    // Worked out once, as the columns are the same for each row. With 1000 page columns shown as
    // 100, column 0 takes 1 * 1000 / 200 = 5 and column 99 takes 199 * 1000 / 200 = 995, so the
    // result stays inside the page.
    std::vector<int> columns(static_cast<std::size_t>(size.width()));
    for (int i = 0; i < size.width(); ++i)
        columns[static_cast<std::size_t>(i)] = static_cast<int>((static_cast<std::int64_t>(2 * i + 1) * layout.width) /
                                                                (2 * static_cast<std::int64_t>(size.width())));
    for (int j = 0; j < size.height(); ++j) {
        const int y = static_cast<int>((static_cast<std::int64_t>(2 * j + 1) * layout.height) /
                                       (2 * static_cast<std::int64_t>(size.height())));
        uchar* out = image.scanLine(j);
        // The row is used up before the next call, so the reader may return the same buffer each
        // time.
        const unsigned char* in = row(y);
        if (!in) {
            std::memset(out, 255, static_cast<std::size_t>(size.width()));
            continue;
        }
        for (int i = 0; i < size.width(); ++i)
            out[i] = in[static_cast<std::size_t>(columns[static_cast<std::size_t>(i)]) * layout.place.sampleStep];
    }
    return image;
}

// The reduced image of a page held in memory, each shown pixel the mean of the page pixels it
// covers, so thin lines and small digits stay visible instead of falling between samples.
QImage ReduceAveraged(const GreyLayout& layout, QSize room, const unsigned char* bytes)
{
    const QSize size = ReducedSize(layout.width, layout.height, room);
    QImage image(size, QImage::Format_Grayscale8);
    if (image.isNull())
        throw std::bad_alloc();
    const auto W = static_cast<std::int64_t>(layout.width), H = static_cast<std::int64_t>(layout.height);
    const std::int64_t w = size.width(), h = size.height();
    std::vector<int> column(static_cast<std::size_t>(W)); // the shown column of each page column
    // How many page columns fall into each shown column. The share is uneven when the widths do
    // not divide: 10 columns shown as 4 give 3, 2, 3 and 2, so the mean needs a divisor for each
    // column.
    std::vector<std::uint32_t> count(static_cast<std::size_t>(w), 0);
    for (std::int64_t x = 0; x < W; ++x) {
        column[static_cast<std::size_t>(x)] = static_cast<int>(x * w / W);
        ++count[static_cast<std::size_t>(x * w / W)];
    }
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(w));
    const std::size_t step = layout.place.sampleStep;
    for (std::int64_t j = 0; j < h; ++j) {
        std::fill(sums.begin(), sums.end(), 0);
        // The page rows behind shown row j. With 10 rows shown as 4 the bands are 0-1, 2-4, 5-6
        // and 7-9, so each page row is counted once. The max keeps at least one row in a band.
        const std::int64_t first = j * H / h, last = std::max((j + 1) * H / h, first + 1);
        for (std::int64_t y = first; y < last; ++y) {
            const unsigned char* in = bytes + layout.RowOffset(static_cast<int>(y));
            for (std::int64_t x = 0; x < W; ++x)
                sums[static_cast<std::size_t>(column[static_cast<std::size_t>(x)])] +=
                    in[static_cast<std::size_t>(x) * step];
        }
        uchar* out = image.scanLine(static_cast<int>(j));
        const auto rows = static_cast<std::uint64_t>(last - first);
        for (std::int64_t i = 0; i < w; ++i) {
            const std::uint64_t cells = rows * count[static_cast<std::size_t>(i)];
            // Adding half the divisor rounds to the nearest value: a sum of 1000 over 6 cells
            // gives 1003 / 6 = 167, where plain division would give 166. A shown pixel that covers
            // nothing becomes white.
            out[i] = static_cast<uchar>(cells == 0 ? 255 : (sums[static_cast<std::size_t>(i)] + cells / 2) / cells);
        }
    }
    return image;
}

// The pixels where the stamped copy differs from the source.
// The box of the pixels that differ, those inside apart left out.
QRect ChangedPixels(const GreyLayout& layout, const unsigned char* source, const unsigned char* stamped,
                    const QRect& apart = {})
{
    // Starting values that any differing pixel replaces; right still being -1 at the end means
    // that none was found. Both buffers are read through one layout, so their samples must lie at
    // the same offsets.
    int left = layout.width, right = -1, top = -1, bottom = -1;
    const std::size_t step = layout.place.sampleStep;
    for (int y = 0; y < layout.height; ++y) {
        const std::uint64_t offset = layout.RowOffset(y);
        const unsigned char* a = source + offset;
        const unsigned char* b = stamped + offset;
        // Passes over unchanged rows quickly. The comparison includes the bytes between samples,
        // so a row that fails it may still hold no differing sample; the loop below looks at the
        // samples alone.
        if (std::memcmp(a, b, layout.RowSpan()) == 0)
            continue;
        for (int x = 0; x < layout.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(x) * step;
            if (a[at] == b[at] || apart.contains(x, y))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            // Rows are visited downward, so the first hit fixes the top and the latest one is the
            // bottom.
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (right < 0)
        return {};
    // Both corners belong to a QRect built from points: left 10 and right 19 make a width of 10.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Copies page pixels at full size. The area must lie inside the page, as there is no check here;
// FromMemory cuts it to the page first.
QImage Crop(const GreyLayout& layout, const unsigned char* bytes, const QRect& area)
{
    QImage image(area.size(), QImage::Format_Grayscale8);
    if (image.isNull())
        throw std::bad_alloc();
    for (int j = 0; j < area.height(); ++j) {
        uchar* out = image.scanLine(j);
        for (int i = 0; i < area.width(); ++i)
            out[i] = bytes[layout.place.Offset(static_cast<std::uint64_t>(area.left() + i),
                                               static_cast<std::uint64_t>(area.top() + j))];
    }
    return image;
}

QString Lines(const std::vector<std::string>& messages)
{
    QStringList lines;
    for (const std::string& message : messages)
        lines << QString::fromStdString(message);
    return lines.join(QLatin1Char('\n'));
}

// The image of a page of any other format as shown, decoded from the stamped copy row by row, and
// where the copy's rows differ from the source's.
struct ShownPlane {
    // With 3 channels the plane is shown in colour, otherwise as grey.
    int width = 0, height = 0, channels = 1;
    std::vector<std::uint8_t> pixels; // width * channels bytes a row
    QRect changed;                    // the box of every pixel that differs
    QRect changedOutside;             // the box of those outside the hidden number's box

    // Rows follow each other without padding, whereas a QImage pads its rows to whole 32-bit
    // words. Copies between the two therefore go row by row through scanLine.
    const std::uint8_t* Row(int y) const
    {
        return pixels.data() +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    }
    QImage::Format Format() const { return channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8; }
};

// Both copies decoded with the run's own layout; nothing when the data ends before the image.
std::optional<ShownPlane> DecodeShown(std::span<const unsigned char> source, std::span<const unsigned char> copy,
                                      const PageRecord& page, std::uint64_t dataStart, const QRect& hidden)
{
    const ImageLayout layout = PageImageLayout(page);
    if (!layout.Supported())
        return std::nullopt;
    // ASCII85 and JPEG data are decoded whole first, the source's from its own data start.
    std::optional<std::vector<unsigned char>> decodedBefore, decodedAfter;
    if (LengthChangingEncoding(page.m_encoding)) {
        // The source is searched by itself, because stamping may change the length of such data
        // and a position in the copy need not hold for the source.
        const unsigned char* found =
            FindBytesReverse(source.data(), page.m_dataKeyword.c_str(), static_cast<std::ptrdiff_t>(source.size()));
        if (found == nullptr)
            return std::nullopt;
        const std::uint64_t sourceStart =
            DataStart(source, static_cast<std::uint64_t>(found - source.data()), page.m_dataKeyword.size());
        // Both starts must lie inside their buffers before subspan is taken, since an offset past
        // the end is undefined.
        if (sourceStart >= source.size() || dataStart >= copy.size())
            return std::nullopt;
        decodedBefore = DecodedImage(page, source.subspan(static_cast<std::size_t>(sourceStart)));
        decodedAfter = DecodedImage(page, copy.subspan(static_cast<std::size_t>(dataStart)));
        if (!decodedBefore || !decodedAfter)
            return std::nullopt;
    }
    // Decoded data begins with the image, hence offset 0. Otherwise the source is read from the
    // copy's dataStart too, which relies on the stamp leaving the data where it was for these
    // encodings.
    ImageRows before(page, layout, decodedBefore ? MemoryRows(*decodedBefore, 0) : MemoryRows(source, dataStart));
    ImageRows after(page, layout, decodedAfter ? MemoryRows(*decodedAfter, 0) : MemoryRows(copy, dataStart));
    ShownPlane plane;
    plane.width = page.m_widthPixels;
    plane.height = page.m_heightPixels;
    plane.channels = after.Channels();
    const auto rowBytes = static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.channels);
    plane.pixels.resize(rowBytes * static_cast<std::size_t>(plane.height));
    const auto channels = static_cast<std::size_t>(plane.channels);
    for (int y = 0; y < plane.height; ++y) {
        const std::uint8_t* a = before.Next();
        const std::uint8_t* b = after.Next();
        // The rows are read in step, and if either copy ends early the whole plane is given up
        // instead of being shown in part.
        if (a == nullptr || b == nullptr)
            return std::nullopt;
        // The pixels come from the stamped copy, so the picture shows the number; the source
        // serves only for comparison.
        std::memcpy(plane.pixels.data() + static_cast<std::size_t>(y) * rowBytes, b, rowBytes);
        if (std::memcmp(a, b, rowBytes) == 0)
            continue;
        for (int x = 0; x < plane.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(x) * channels;
            // All channels are compared together, so a change in one colour alone marks the pixel.
            if (std::memcmp(a + at, b + at, channels) == 0)
                continue;
            const QRect pixel(x, y, 1, 1);
            // Uniting with an empty rectangle gives the other one, so the first differing pixel
            // starts the box and later ones widen it.
            plane.changed |= pixel;
            if (!hidden.contains(x, y))
                plane.changedOutside |= pixel;
        }
    }
    return plane;
}

// The plane reduced to fit room, each shown pixel the mean of the page pixels it covers.
QImage ReducePlane(const ShownPlane& plane, QSize room)
{
    // Uses the same bands and rounding as ReduceAveraged, but sums each channel by itself so that
    // colours do not mix.
    const QSize size = ReducedSize(plane.width, plane.height, room);
    QImage image(size, plane.Format());
    if (image.isNull())
        throw std::bad_alloc();
    const auto W = static_cast<std::int64_t>(plane.width), H = static_cast<std::int64_t>(plane.height);
    const std::int64_t w = size.width(), h = size.height();
    const auto channels = static_cast<std::size_t>(plane.channels);
    std::vector<std::size_t> column(static_cast<std::size_t>(W));
    std::vector<std::uint32_t> count(static_cast<std::size_t>(w), 0);
    for (std::int64_t x = 0; x < W; ++x) {
        column[static_cast<std::size_t>(x)] = static_cast<std::size_t>(x * w / W);
        ++count[static_cast<std::size_t>(x * w / W)];
    }
    // Channel c of shown column i is kept at i * channels + c, the same order as in the image row.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(w) * channels);
    for (std::int64_t j = 0; j < h; ++j) {
        std::fill(sums.begin(), sums.end(), 0);
        const std::int64_t first = j * H / h, last = std::max((j + 1) * H / h, first + 1);
        for (std::int64_t y = first; y < last; ++y) {
            const std::uint8_t* in = plane.Row(static_cast<int>(y));
            for (std::int64_t x = 0; x < W; ++x)
                for (std::size_t c = 0; c < channels; ++c)
                    sums[column[static_cast<std::size_t>(x)] * channels + c] +=
                        in[static_cast<std::size_t>(x) * channels + c];
        }
        uchar* out = image.scanLine(static_cast<int>(j));
        const auto rows = static_cast<std::uint64_t>(last - first);
        for (std::size_t i = 0; i < static_cast<std::size_t>(w); ++i) {
            const std::uint64_t cells = rows * count[i];
            for (std::size_t c = 0; c < channels; ++c)
                out[i * channels + c] =
                    static_cast<uchar>(cells == 0 ? 255 : (sums[i * channels + c] + cells / 2) / cells);
        }
    }
    return image;
}

QImage CropPlane(const ShownPlane& plane, const QRect& area)
{
    QImage image(area.size(), plane.Format());
    if (image.isNull())
        throw std::bad_alloc();
    const auto channels = static_cast<std::size_t>(plane.channels);
    // Samples lie side by side here, so a whole row of the area can be copied at once. The area
    // must already be cut to the plane.
    for (int j = 0; j < area.height(); ++j)
        std::memcpy(image.scanLine(j), plane.Row(area.top() + j) + static_cast<std::size_t>(area.left()) * channels,
                    static_cast<std::size_t>(area.width()) * channels);
    return image;
}

// The hidden number's box as the stamp draws it, cut to the image; empty when there is none.
QRect HiddenBox(const CFoliotagDoc& document, int row, const QRect& whole)
{
    const auto box = HiddenNumberBox(document, row);
    if (!box)
        return {};
    // The box's right and bottom lie one past its last pixel, while a QRect includes its corner,
    // hence the - 1: left 10 and right 20 become columns 10 to 19.
    return QRect(QPoint(static_cast<int>(box->left), static_cast<int>(box->top)),
                 QPoint(static_cast<int>(box->right) - 1, static_cast<int>(box->bottom) - 1)) &
           whole;
}

// A page small enough to hold twice: read, stamped in a copy, reduced from the copy.
PagePicture FromMemory(const CFoliotagDoc& document, int row, const PageRecord& page, QSize room)
{
    PagePicture picture;
    const std::string source = ReadWholeFile(page.m_sourcePath);
    // The stamp changes this copy only. The source stays as read, because the number is located by
    // comparing the two.
    std::vector<unsigned char> copy(source.begin(), source.end());
    const std::vector<std::string> messages =
        StampPage(RequestFor(document, row, StampInMemory{copy, &copy}, OutputPath(document, row))).messages;
    // Any message from the stamp ends the preview: the messages become the reason and no image is
    // given.
    if (!messages.empty()) {
        picture.reason = Lines(messages);
        return picture;
    }
    // Searched after stamping, in the copy, as the picture is taken from there. The backward
    // search finds the last occurrence.
    const unsigned char* found =
        page.m_dataKeyword.empty()
            ? nullptr
            : FindBytesReverse(copy.data(), page.m_dataKeyword.c_str(), static_cast<std::ptrdiff_t>(copy.size()));
    // The 0 for a missing keyword is never used as a position, since both branches below test
    // found first.
    const auto keyword = static_cast<std::uint64_t>(found ? found - copy.data() : 0);
    const auto* original = reinterpret_cast<const unsigned char*>(source.data());
    const QRect whole(0, 0, page.m_widthPixels, page.m_heightPixels);
    const QRect hidden = HiddenBox(document, row, whole);
    // Other formats are decoded as the run lays them out, in colour where the page has it.
    std::optional<ShownPlane> plane;
    GreyLayout layout;
    QRect changed, outside;
    // Lets the code after the branches cut out an area without knowing which form the page is held
    // in. It refers to locals of this function and must not outlive it.
    std::function<QImage(const QRect&)> crop;
    // Grey binary pages are read in place without decoding. A page whose keyword was not found
    // takes the other branch, which reports it.
    if (found && !(page.m_colorKind == ColorGrey && page.m_encoding == EncodingBinary)) {
        const std::uint64_t start = DataStart(copy, keyword, page.m_dataKeyword.size());
        plane = DecodeShown({original, source.size()}, copy, page, start, hidden);
        if (!plane) {
            picture.reason = QStringLiteral("画像データが見つかりません。");
            return picture;
        }
        picture.fullSize = QSize(plane->width, plane->height);
        picture.image = ReducePlane(*plane, room);
        changed = plane->changed;
        outside = plane->changedOutside;
        crop = [&](const QRect& area) { return CropPlane(*plane, area); };
    } else {
        const std::size_t after = static_cast<std::size_t>(keyword) + page.m_dataKeyword.size();
        // Bytes past the end of the copy count as 0, which is not taken for CR LF.
        const unsigned char next[2] = {after < copy.size() ? copy[after] : std::uint8_t{0},
                                       after + 1 < copy.size() ? copy[after + 1] : std::uint8_t{0}};
        if (!found || !LayoutAfterKeyword(page, keyword, next, copy.size(), layout)) {
            picture.reason = QStringLiteral("画像データが見つかりません。");
            return picture;
        }
        picture.fullSize = QSize(layout.width, layout.height);
        picture.image = ReduceAveraged(layout, room, copy.data());
        changed = ChangedPixels(layout, original, copy.data());
        // The second comparison is needed only if there is a hidden box; without one, both results
        // are the same.
        outside = hidden.isEmpty() ? changed : ChangedPixels(layout, original, copy.data(), hidden);
        crop = [&](const QRect& area) { return Crop(layout, copy.data(), area); };
    }
    constexpr int kMargin = 8, kLargest = 1200;
    // With a hidden number the changes are divided: the part of their box that overlaps the hidden
    // box goes to hiddenRect, and the box of changes elsewhere to numberRect. Taking changed for
    // numberRect here would stretch it over both numbers.
    if (!hidden.isEmpty()) {
        picture.hiddenRect = changed & hidden;
        if (!picture.hiddenRect.isEmpty())
            picture.hiddenZoom = crop(picture.hiddenRect.adjusted(-kMargin, -kMargin, kMargin, kMargin) & whole);
        picture.numberRect = outside;
    } else {
        picture.numberRect = changed;
    }
    // Must come before the next test, which would otherwise report a page with only a hidden
    // number as having none. The reduced image and the hidden zoom are still returned.
    if (picture.numberRect.isEmpty() && !picture.hiddenRect.isEmpty()) {
        picture.reason = QStringLiteral("このページには隠しノンブルだけが入ります。");
        return picture;
    }
    if (picture.numberRect.isEmpty()) {
        // No pixel changed. The forecast tells the two causes apart: a visible number that missed
        // the image, or a page that is to have none.
        picture.reason = ForecastPage(document, row).visibleNumber
                             ? QStringLiteral("ノンブルは画像の外にあり、このページには入りません。")
                             : QStringLiteral("このページにはノンブルを入れない設定です。");
        return picture;
    }
    // The margin is cut at the page's edges, as the crop reads no pixels outside the page.
    QRect area = picture.numberRect.adjusted(-kMargin, -kMargin, kMargin, kMargin) & whole;
    // Limiting the size keeps the top left corner: a number 1500 pixels wide gives an area of 1516
    // away from the edges, of which the left 1200 are shown.
    area.setSize(area.size().boundedTo(QSize(kLargest, kLargest)));
    picture.numberZoom = crop(area);
    // Ties the zoom to page coordinates: for a number at (100, 50) the origin is (92, 42), so the
    // number begins at (8, 8) in the zoom. Near an edge the distance is smaller.
    picture.numberZoomOrigin = area.topLeft();
    return picture;
}

// The last occurrence of keyword in the file, read backward in blocks; -1 when there is none.
std::int64_t FindKeywordInFile(int fd, std::uint64_t size, const std::string& keyword)
{
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const std::size_t n = keyword.size();
    std::vector<unsigned char> block(kBlock + n);
    // Starts at the last block boundary below the end and walks down: a file of 2.5 MiB is read
    // from 2 MiB, then 1 MiB, then 0. Subtracting 1 from the size keeps a file of exactly 2 MiB
    // from starting with an empty block.
    for (std::uint64_t low = size == 0 ? 0 : (size - 1) / kBlock * kBlock;; low -= kBlock) {
        // Each read runs n - 1 bytes into the block above, so a keyword lying across a boundary is
        // still found whole. For 9 bytes the overlap is 8.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - low, kBlock + n - 1));
        std::size_t got = 0;
        // pread may return fewer bytes than asked for, so it is repeated until the block is full.
        // An interrupted call is tried again; at the end of the file or on an error, the bytes
        // received so far are searched.
        while (got < want) {
            const ssize_t r = ::pread(fd, block.data() + got, want - got, static_cast<off_t>(low + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        // Blocks are visited from the end and each is searched backward, so the first hit is the
        // last occurrence in the file.
        if (const unsigned char* found =
                FindBytesReverse(block.data(), keyword.c_str(), static_cast<std::ptrdiff_t>(got)))
            return static_cast<std::int64_t>(low) + (found - block.data());
        // low is unsigned, so the loop has to end here before the next subtraction would wrap.
        if (low == 0)
            return -1;
    }
}

// A page too large to hold: its source rows read one at a time from the file, reduced, with
// a note that the number is not shown.
PagePicture FromFile(const PageRecord& page, QSize room, std::uint64_t fileSize)
{
    PagePicture picture;
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both matter because RenderPagePreview also sends
    // paths here that are not regular files.
    const int fd = ::open(page.m_sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        picture.reason = QStringLiteral("元ファイルを開けません。\n ファイル＝%1 コード＝%2")
                             .arg(QString::fromStdString(page.m_sourcePath))
                             .arg(errno);
        return picture;
    }
    // Closes the descriptor on each return below and also when an exception leaves the function.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::int64_t keyword = page.m_dataKeyword.empty() ? -1 : FindKeywordInFile(fd, fileSize, page.m_dataKeyword);
    unsigned char next[2] = {0, 0};
    GreyLayout layout;
    // Other formats are decoded row by row as the file is read in order.
    if (page.m_colorKind != ColorGrey || page.m_encoding != EncodingBinary) {
        const ImageLayout image = PageImageLayout(page);
        // The keyword test comes first, because -1 must not be turned into an offset. A read that
        // reaches the end of the file is not an error here: the missing bytes stay 0 and count as
        // a one-byte line end.
        if (keyword < 0 || !image.Supported() ||
            ::pread(fd, next, 2, static_cast<off_t>(static_cast<std::uint64_t>(keyword) + page.m_dataKeyword.size())) <
                0) {
            picture.reason = QStringLiteral("画像データが見つかりません。");
            return picture;
        }
        const std::uint64_t after = static_cast<std::uint64_t>(keyword) + page.m_dataKeyword.size();
        std::uint64_t at = next[0] == '\r' && next[1] == '\n' ? after + 2 : after + 1;
        // Feeds the decoder from the file, with at remembering how far it has read. A return of 0
        // stands for the end of the data as well as for a failed read.
        ImageRows rows(page, image, [&](std::span<unsigned char> buffer) -> std::size_t {
            const ssize_t r = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
            if (r <= 0)
                return 0;
            at += static_cast<std::uint64_t>(r);
            return static_cast<std::size_t>(r);
        });
        const QSize size = ReducedSize(page.m_widthPixels, page.m_heightPixels, room);
        QImage shown(size, rows.Channels() == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
        if (shown.isNull())
            throw std::bad_alloc();
        // If the data ends early, the rows not yet filled stay white.
        shown.fill(Qt::white);
        const auto channels = static_cast<std::size_t>(rows.Channels());
        const auto W = static_cast<std::int64_t>(page.m_widthPixels),
                   H = static_cast<std::int64_t>(page.m_heightPixels);
        // Each shown pixel is the page pixel at its centre; the rows between are decoded and passed by.
        int y = 0;
        for (int j = 0; j < size.height(); ++j) {
            const auto wanted = static_cast<int>((2 * j + 1) * H / (2 * static_cast<std::int64_t>(size.height())));
            const std::uint8_t* in = nullptr;
            // y counts the rows decoded so far, so in ends up at the wanted row. With 1000 rows
            // shown as 100, the first pass decodes 6 rows to reach row 5 and the next decodes 10
            // to reach row 15. The image is never enlarged, so wanted grows on each pass and at
            // least one row is decoded; without that, in would stay null and end the loop.
            while (y <= wanted && (in = rows.Next()) != nullptr)
                ++y;
            if (in == nullptr)
                break;
            uchar* out = shown.scanLine(j);
            for (int i = 0; i < size.width(); ++i) {
                const auto x =
                    static_cast<std::size_t>((2 * i + 1) * W / (2 * static_cast<std::int64_t>(size.width())));
                std::memcpy(out + static_cast<std::size_t>(i) * channels, in + x * channels, channels);
            }
        }
        picture.fullSize = QSize(page.m_widthPixels, page.m_heightPixels);
        picture.image = shown;
    } else if (keyword < 0 ||
               ::pread(fd, next, 2,
                       static_cast<off_t>(static_cast<std::uint64_t>(keyword) + page.m_dataKeyword.size())) < 0 ||
               !LayoutAfterKeyword(page, static_cast<std::uint64_t>(keyword), next, fileSize, layout)) {
        picture.reason = QStringLiteral("画像データが見つかりません。");
        return picture;
    } else {
        picture.fullSize = QSize(layout.width, layout.height);
        // One row's buffer serves the whole image, so the memory needed does not grow with the
        // page's height.
        std::vector<unsigned char> line(layout.RowSpan());
        picture.image = Reduce(layout, room, [&](int y) -> const unsigned char* {
            std::size_t got = 0;
            const std::uint64_t offset = layout.RowOffset(y);
            while (got < line.size()) {
                const ssize_t r = ::pread(fd, line.data() + got, line.size() - got, static_cast<off_t>(offset + got));
                if (r < 0 && errno == EINTR)
                    continue;
                // An error or a file that ends within the row gives null, which Reduce shows as a
                // white row before going on to the next.
                if (r <= 0)
                    return nullptr;
                got += static_cast<std::size_t>(r);
            }
            return line.data();
        });
    }
    // Here the reason accompanies an image instead of replacing it. The shift turns bytes into
    // whole mebibytes: 734003200 gives 700.
    picture.reason = QStringLiteral("このページは大きすぎるため (%1 MB)、ノンブルを入れた形では表示できません。"
                                    "縮小した元の画像だけを表示しています。")
                         .arg(fileSize >> 20);
    return picture;
}

} // namespace

// Checks what can be told without reading the image first: a source path, a page the run can
// process, and a file that can be found. Each failure returns a reason and no image. The row must
// be a valid index into m_pages.
PagePicture RenderPagePreview(const CFoliotagDoc& document, int row, QSize room, qint64 memoryBytes)
{
    PagePicture picture;
    const PageRecord& page = *document.m_pages[static_cast<std::size_t>(row)];
    if (page.m_sourcePath.empty()) {
        picture.reason = QStringLiteral("このページには元ファイルが指定されていません。");
        return picture;
    }
    // Taken from the forecast, so the preview refuses the same pages as the forecast does and can
    // give its reason.
    const PageRow described = ForecastPage(document, row).row;
    if (!described.processable) {
        picture.reason = QStringLiteral("このページにはノンブルを入れられません。\n") +
                         QString::fromStdString(RejectionReason(described, "\n"));
        return picture;
    }
    struct stat st {};
    if (::stat(page.m_sourcePath.c_str(), &st) != 0) {
        picture.reason = QStringLiteral("元ファイルを開けません。\n ファイル＝%1 コード＝%2")
                             .arg(QString::fromStdString(page.m_sourcePath))
                             .arg(errno);
        return picture;
    }
    // The helpers throw std::bad_alloc when a QImage cannot be created, so a lack of memory there
    // ends as a message, as do the errors thrown as CException.
    try {
        // The copy and the source are held side by side.
        if (S_ISREG(st.st_mode) && st.st_size <= memoryBytes / 2)
            return FromMemory(document, row, page, room);
        // Takes the larger files and whatever is not a regular file. With memoryBytes at 512 MiB,
        // a file of up to 256 MiB is stamped in memory and a larger one comes here.
        return FromFile(page, room, static_cast<std::uint64_t>(st.st_size));
    } catch (const CException& error) {
        picture = PagePicture{};
        picture.reason = QString::fromStdString(error.Text());
    } catch (const std::bad_alloc&) {
        picture = PagePicture{};
        picture.reason = QStringLiteral("メモリが足りないため、このページを表示できません。");
    }
    return picture;
}
