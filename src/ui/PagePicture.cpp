// SPDX-License-Identifier: MIT
#include "ui/PagePicture.h"

#include "eps/GreyPlane.h"
#include "eps/ImageLayout.h"
#include "eps/ScanPrimitives.h"
#include "framework/AtomicFile.h"
#include "framework/CException.h"
#include "numbering/Forecast.h"
#include "numbering/HiddenMask.h"
#include "numbering/Run.h"
#include "numbering/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Where the grey samples lie in a page's file, and the image's size.
struct GreyLayout {
    GreyImageLayout place;
    int width = 0;
    int height = 0;
    // Bytes from a row's first sample to its last, inclusive.
    std::size_t RowSpan() const
    {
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
    const std::uint64_t start = after + 1 < fileSize && next[0] == '\r' && next[1] == '\n' ? after + 2 : after + 1;
    layout.place =
        LayOutGreyImage(page.m_widthPixels, page.m_heightPixels, page.m_padChannels, page.m_blockSize, start, fileSize);
    layout.width = page.m_widthPixels;
    layout.height = page.m_heightPixels;
    return layout.place.Inside();
}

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
    std::vector<int> columns(static_cast<std::size_t>(size.width()));
    for (int i = 0; i < size.width(); ++i)
        columns[static_cast<std::size_t>(i)] = static_cast<int>((static_cast<std::int64_t>(2 * i + 1) * layout.width) /
                                                                (2 * static_cast<std::int64_t>(size.width())));
    for (int j = 0; j < size.height(); ++j) {
        const int y = static_cast<int>((static_cast<std::int64_t>(2 * j + 1) * layout.height) /
                                       (2 * static_cast<std::int64_t>(size.height())));
        uchar* out = image.scanLine(j);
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
    std::vector<std::uint32_t> count(static_cast<std::size_t>(w), 0);
    for (std::int64_t x = 0; x < W; ++x) {
        column[static_cast<std::size_t>(x)] = static_cast<int>(x * w / W);
        ++count[static_cast<std::size_t>(x * w / W)];
    }
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(w));
    const std::size_t step = layout.place.sampleStep;
    for (std::int64_t j = 0; j < h; ++j) {
        std::fill(sums.begin(), sums.end(), 0);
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
    int left = layout.width, right = -1, top = -1, bottom = -1;
    const std::size_t step = layout.place.sampleStep;
    for (int y = 0; y < layout.height; ++y) {
        const std::uint64_t offset = layout.RowOffset(y);
        const unsigned char* a = source + offset;
        const unsigned char* b = stamped + offset;
        if (std::memcmp(a, b, layout.RowSpan()) == 0)
            continue;
        for (int x = 0; x < layout.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(x) * step;
            if (a[at] == b[at] || apart.contains(x, y))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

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

// A page small enough to hold twice: read, stamped in a copy, reduced from the copy.
PagePicture FromMemory(const CFoliotagDoc& document, int row, const PageRecord& page, QSize room)
{
    PagePicture picture;
    const std::string source = ReadWholeFile(page.m_sourcePath);
    std::vector<unsigned char> copy(source.begin(), source.end());
    const std::vector<std::string> messages = StampBuffer(document, row, copy, OutputPath(document, row));
    if (!messages.empty()) {
        picture.reason = Lines(messages);
        return picture;
    }
    const unsigned char* found =
        page.m_dataKeyword.empty()
            ? nullptr
            : FindBytesReverse(copy.data(), page.m_dataKeyword.c_str(), static_cast<std::ptrdiff_t>(copy.size()));
    GreyLayout layout;
    const auto keyword = static_cast<std::uint64_t>(found ? found - copy.data() : 0);
    const std::size_t after = static_cast<std::size_t>(keyword) + page.m_dataKeyword.size();
    const unsigned char next[2] = {after < copy.size() ? copy[after] : std::uint8_t{0},
                                   after + 1 < copy.size() ? copy[after + 1] : std::uint8_t{0}};
    const auto* original = reinterpret_cast<const unsigned char*>(source.data());
    const unsigned char* shownSource = original;
    const unsigned char* shownCopy = copy.data();
    // Other formats are shown by their grey levels, the source's and the copy's.
    std::optional<std::vector<std::uint8_t>> sourcePlane, copyPlane;
    if (found && !(page.m_colorKind == ColorGrey && page.m_encoding == EncodingBinary)) {
        const std::uint64_t start = DataStart(copy, keyword, page.m_dataKeyword.size());
        sourcePlane = GreyPlane({original, source.size()}, page, start);
        copyPlane = GreyPlane(copy, page, start);
        if (!sourcePlane || !copyPlane) {
            picture.reason = QStringLiteral("画像データが見つかりません。");
            return picture;
        }
        layout.width = page.m_widthPixels;
        layout.height = page.m_heightPixels;
        layout.place = LayOutGreyImage(layout.width, layout.height, 0, layout.width, 0, copyPlane->size());
        shownSource = sourcePlane->data();
        shownCopy = copyPlane->data();
    } else if (!found || !LayoutAfterKeyword(page, keyword, next, copy.size(), layout)) {
        picture.reason = QStringLiteral("画像データが見つかりません。");
        return picture;
    }
    picture.fullSize = QSize(layout.width, layout.height);
    picture.image = ReduceAveraged(layout, room, shownCopy);
    constexpr int kMargin = 8, kLargest = 1200;
    const QRect whole(0, 0, layout.width, layout.height);
    if (const auto box = HiddenNumberBox(document, row)) {
        const QRect hidden = QRect(QPoint(static_cast<int>(box->left), static_cast<int>(box->top)),
                                   QPoint(static_cast<int>(box->right) - 1, static_cast<int>(box->bottom) - 1)) &
                             whole;
        picture.hiddenRect = ChangedPixels(layout, shownSource, shownCopy) & hidden;
        if (!picture.hiddenRect.isEmpty())
            picture.hiddenZoom =
                Crop(layout, shownCopy, picture.hiddenRect.adjusted(-kMargin, -kMargin, kMargin, kMargin) & whole);
        picture.numberRect = ChangedPixels(layout, shownSource, shownCopy, hidden);
    } else {
        picture.numberRect = ChangedPixels(layout, shownSource, shownCopy);
    }
    if (picture.numberRect.isEmpty() && !picture.hiddenRect.isEmpty()) {
        picture.reason = QStringLiteral("このページには隠しノンブルだけが入ります。");
        return picture;
    }
    if (picture.numberRect.isEmpty()) {
        picture.reason = ForecastPage(document, row).visibleNumber
                             ? QStringLiteral("ノンブルは画像の外にあり、このページには入りません。")
                             : QStringLiteral("このページにはノンブルを入れない設定です。");
        return picture;
    }
    QRect area =
        picture.numberRect.adjusted(-kMargin, -kMargin, kMargin, kMargin) & QRect(0, 0, layout.width, layout.height);
    area.setSize(area.size().boundedTo(QSize(kLargest, kLargest)));
    picture.numberZoom = Crop(layout, shownCopy, area);
    picture.numberZoomOrigin = area.topLeft();
    return picture;
}

// The last occurrence of keyword in the file, read backward in blocks; -1 when there is none.
std::int64_t FindKeywordInFile(int fd, std::uint64_t size, const std::string& keyword)
{
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    const std::size_t n = keyword.size();
    std::vector<unsigned char> block(kBlock + n);
    for (std::uint64_t low = size == 0 ? 0 : (size - 1) / kBlock * kBlock;; low -= kBlock) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - low, kBlock + n - 1));
        std::size_t got = 0;
        while (got < want) {
            const ssize_t r = ::pread(fd, block.data() + got, want - got, static_cast<off_t>(low + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        if (const unsigned char* found =
                FindBytesReverse(block.data(), keyword.c_str(), static_cast<std::ptrdiff_t>(got)))
            return static_cast<std::int64_t>(low) + (found - block.data());
        if (low == 0)
            return -1;
    }
}

// A page too large to hold: its source rows read one at a time from the file, reduced, with
// a note that the number is not shown.
PagePicture FromFile(const PageRecord& page, QSize room, std::uint64_t fileSize)
{
    PagePicture picture;
    const int fd = ::open(page.m_sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        picture.reason = QStringLiteral("元ファイルを開けません。\n ファイル＝%1 コード＝%2")
                             .arg(QString::fromStdString(page.m_sourcePath))
                             .arg(errno);
        return picture;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Only grey binary rows can be read one at a time; other formats are shown from memory.
    if (page.m_colorKind != ColorGrey || page.m_encoding != EncodingBinary) {
        picture.reason = QStringLiteral("このページは大きすぎるため (%1 MB)、表示できません。").arg(fileSize >> 20);
        return picture;
    }
    const std::int64_t keyword = page.m_dataKeyword.empty() ? -1 : FindKeywordInFile(fd, fileSize, page.m_dataKeyword);
    unsigned char next[2] = {0, 0};
    GreyLayout layout;
    if (keyword < 0 ||
        ::pread(fd, next, 2, static_cast<off_t>(static_cast<std::uint64_t>(keyword) + page.m_dataKeyword.size())) < 0 ||
        !LayoutAfterKeyword(page, static_cast<std::uint64_t>(keyword), next, fileSize, layout)) {
        picture.reason = QStringLiteral("画像データが見つかりません。");
        return picture;
    }
    picture.fullSize = QSize(layout.width, layout.height);
    std::vector<unsigned char> line(layout.RowSpan());
    picture.image = Reduce(layout, room, [&](int y) -> const unsigned char* {
        std::size_t got = 0;
        const std::uint64_t offset = layout.RowOffset(y);
        while (got < line.size()) {
            const ssize_t r = ::pread(fd, line.data() + got, line.size() - got, static_cast<off_t>(offset + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return nullptr;
            got += static_cast<std::size_t>(r);
        }
        return line.data();
    });
    picture.reason = QStringLiteral("このページは大きすぎるため (%1 MB)、ノンブルを入れた形では表示できません。"
                                    "縮小した元の画像だけを表示しています。")
                         .arg(fileSize >> 20);
    return picture;
}

} // namespace

PagePicture RenderPagePreview(const CFoliotagDoc& document, int row, QSize room, qint64 memoryBytes)
{
    PagePicture picture;
    const PageRecord& page = *document.m_pages[static_cast<std::size_t>(row)];
    if (page.m_sourcePath.empty()) {
        picture.reason = QStringLiteral("このページには元ファイルが指定されていません。");
        return picture;
    }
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
    try {
        // The copy and the source are held side by side.
        if (S_ISREG(st.st_mode) && st.st_size <= memoryBytes / 2)
            return FromMemory(document, row, page, room);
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
