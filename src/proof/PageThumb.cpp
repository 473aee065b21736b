// SPDX-License-Identifier: MIT
#include "proof/PageThumb.h"

#include "eps/FileSearch.h"
#include "eps/ImageLayout.h"
#include "eps/ImageRows.h"
#include "eps/ScanPrimitives.h"
#include "framework/BlockReader.h"
#include "framework/Format.h"
#include "framework/SystemReason.h"
#include "framework/UniqueFd.h"
#include "numbering/DecodedImage.h"
#include "numbering/Forecast.h"
#include "numbering/HiddenMask.h"
#include "numbering/Run.h"
#include "numbering/Verify.h"
#include "numbering/stamp/Stamp.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "proof/Ghostscript.h"
#include "proof/RenderBudget.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace proof_messages {

std::string Unreadable(const std::string& path, int code)
{
    return StringPrintf("ファイルを読めません: %s コード＝%d（%s）", path.c_str(), code, SystemReason(code).c_str());
}

std::string NoImage(const std::string& path)
{
    return StringPrintf("画像データが見つかりません: %s", path.c_str());
}

std::string RenderOverBudget(int budgetSeconds)
{
    return StringPrintf("描画を打ち切りました: 校正紙の描画に使える時間（合計 %d 秒）を使い切りました"
                        "（--render-budget で延ばせます）",
                        budgetSeconds);
}

std::string RenderTimedOut(int seconds)
{
    return StringPrintf("描画を打ち切りました: %d 秒で描き終わりませんでした", seconds);
}

std::string GhostscriptMissing()
{
    return StringPrintf("表示には Ghostscript が必要です（%s で入れて下さい）", Ghostscript::kInstallCommand);
}

std::string GhostscriptMissingPages(int pages, const std::string& program)
{
    if (program.empty())
        return StringPrintf("ノンブルを入れられない %d ページは、Ghostscript がないため表示できませんでした。"
                            "%s で入れて下さい。",
                            pages, Ghostscript::kInstallCommand);
    return StringPrintf("ノンブルを入れられない %d ページは、Ghostscript（%s）を起動できないため表示できませんでした。"
                        "sudo apt-get install --reinstall ghostscript で入れ直して下さい。",
                        pages, program.c_str());
}

} // namespace proof_messages

namespace {

// The page's file opened for reading only, never blocking, with a shared lock as the run's copy
// takes on a source: pages on other threads read the same file at once, and a file that another
// Foliotag is writing or analysing is waited for briefly.
bool OpenPage(const std::string& path, UniqueFd& file, std::uint64_t& size, int& error)
{
    file.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    for (int attempt = 0; ::flock(file.Get(), LOCK_SH | LOCK_NB) != 0; ++attempt) {
        if (errno != EWOULDBLOCK || attempt >= 400) {
            error = errno;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// Where the grey samples lie in a page's file, found as the stamp finds them (or where the
// stamp found its keyword already).
bool FindGrey(int fd, std::uint64_t size, const PageRecord& page, std::optional<std::uint64_t> found,
              GreyImageLayout& layout)
{
    if (page.m_dataKeyword.empty())
        return false;
    BlockReader reader(fd, size);
    if (!found)
        found = FindInFileReverse(reader, page.m_dataKeyword.c_str(), reader.End());
    if (!found)
        return false;
    const std::uint64_t start =
        *found + DataStart(reader.Range(*found, *found + page.m_dataKeyword.size() + 2), 0, page.m_dataKeyword.size());
    layout = LayOutGreyImage(page.m_widthPixels, page.m_heightPixels, page.m_padChannels, page.m_blockSize, start,
                             reader.End());
    return layout.Inside();
}

// Bytes of the file as the stamp would leave them.
struct Patch {
    std::uint64_t at = 0;
    std::vector<unsigned char> bytes;
};

// The rectangle of samples the patches cover: each is one run of bytes from a first sample to a
// last one, whole rows between. Empty when there is none.
// A patch that lies wholly inside apart (the hidden number's box) is left out.
bool PatchedRegion(const std::vector<Patch>& patches, const GreyImageLayout& grey, int width, int height, int& left,
                   int& top, int& right, int& bottom, const std::optional<PixelRect>& apart)
{
    left = width;
    top = height;
    right = bottom = 0;
    for (const Patch& patch : patches) {
        if (patch.bytes.empty() || patch.at < grey.dataStart)
            continue;
        const std::uint64_t first = patch.at - grey.dataStart, last = first + patch.bytes.size() - 1;
        const auto y0 = static_cast<int>(std::min<std::uint64_t>(first / grey.rowStride, height - 1));
        const auto y1 = static_cast<int>(std::min<std::uint64_t>(last / grey.rowStride, height - 1));
        const auto x0 = static_cast<int>(std::min<std::uint64_t>(first % grey.rowStride / grey.sampleStep, width - 1));
        const auto x1 = static_cast<int>(std::min<std::uint64_t>(last % grey.rowStride / grey.sampleStep, width - 1));
        if (apart && y0 >= apart->top && y1 < apart->bottom && std::min(x0, x1) >= apart->left &&
            std::max(x0, x1) < apart->right)
            continue;
        left = std::min(left, y0 == y1 ? x0 : std::min(x0, x1));
        right = std::max(right, (y0 == y1 ? x1 : std::max(x0, x1)) + 1);
        top = std::min(top, y0);
        bottom = std::max(bottom, y1 + 1);
    }
    return right > left && bottom > top;
}

// Some of the page around a number, as an eye needs to judge its place.
PixelRect WithMargin(PixelRect rect, int width, int height)
{
    const long long margin = std::max(8ll, (rect.bottom - rect.top) / 3);
    return {std::max(0ll, rect.left - margin), std::max(0ll, rect.top - margin),
            std::min<long long>(width, rect.right + margin), std::min<long long>(height, rect.bottom + margin)};
}

// A region as fractions of the page: left, top, width, height.
void BoxAsFractions(const PixelRect& rect, int width, int height, double (&box)[4])
{
    box[0] = static_cast<double>(rect.left) / width;
    box[1] = static_cast<double>(rect.top) / height;
    box[2] = static_cast<double>(rect.right - rect.left) / width;
    box[3] = static_cast<double>(rect.bottom - rect.top) / height;
}

// Rows of the image read in blocks of about this many bytes (one row at least), so that a page
// of any size, a sparse one as well, costs one block and the thumbnails.
constexpr std::size_t kStreamBytes = std::size_t{1} << 20;

// Every row of the image read once, in blocks, the patches laid over them, into the reducers.
bool StreamRows(int fd, const GreyImageLayout& grey, int height, const std::vector<Patch>& patches,
                std::vector<AreaReducer*> reducers, std::vector<unsigned char>& buffer, int& error)
{
    const auto stride = static_cast<std::size_t>(grey.rowStride);
    const int rowsPerBlock =
        static_cast<int>(std::max<std::size_t>(1, kStreamBytes / std::max<std::size_t>(stride, 1)));
    for (int y = 0; y < height; y += rowsPerBlock) {
        const int rows = std::min(rowsPerBlock, height - y);
        const std::uint64_t from = grey.dataStart + static_cast<std::uint64_t>(y) * stride;
        const std::uint64_t to = std::min<std::uint64_t>(from + static_cast<std::uint64_t>(rows) * stride, grey.end);
        const auto length = static_cast<std::size_t>(to - from);
        try {
            if (buffer.size() < length)
                buffer.resize(length);
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
            return false;
        }
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd, buffer.data() + done, length - done, static_cast<off_t>(from + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO; // a file that got shorter while it was read
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        for (const Patch& patch : patches) {
            const std::uint64_t end = patch.at + patch.bytes.size();
            if (end <= from || patch.at >= to)
                continue;
            const std::uint64_t start = std::max(patch.at, from);
            std::memcpy(buffer.data() + (start - from), patch.bytes.data() + (start - patch.at),
                        static_cast<std::size_t>(std::min(end, to) - start));
        }
        for (int r = 0; r < rows; ++r)
            for (AreaReducer* reducer : reducers)
                reducer->AddRow(y + r, buffer.data() + static_cast<std::size_t>(r) * stride,
                                static_cast<std::size_t>(grey.sampleStep));
    }
    return true;
}

// Where the image data of a page of any format starts, found as the stamp finds it (or where
// the stamp found its keyword already).
bool FindDataStart(int fd, std::uint64_t size, const PageRecord& page, std::optional<std::uint64_t> found,
                   std::uint64_t& start)
{
    if (page.m_dataKeyword.empty())
        return false;
    BlockReader reader(fd, size);
    if (!found)
        found = FindInFileReverse(reader, page.m_dataKeyword.c_str(), reader.End());
    if (!found)
        return false;
    start =
        *found + DataStart(reader.Range(*found, *found + page.m_dataKeyword.size() + 2), 0, page.m_dataKeyword.size());
    return start < size;
}

// Every row of an image of any format decoded once as the file is read in order, the patches
// laid over the file's bytes before they are decoded, into the reducers. false with the errno
// value in error (0 when the data ends before the image does).
bool StreamImage(int fd, std::uint64_t dataStart, std::uint64_t size, const PageRecord& page, const ImageLayout& layout,
                 const std::vector<Patch>& patches, const std::vector<AreaReducer*>& reducers, int& error)
{
    std::uint64_t at = dataStart;
    error = 0;
    ImageRows rows(page, layout, [&](std::span<unsigned char> buffer) -> std::size_t {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
        std::size_t done = 0;
        while (done < want) {
            const ssize_t n = ::pread(fd, buffer.data() + done, want - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO; // a file that got shorter while it was read
                return 0;
            }
            done += static_cast<std::size_t>(n);
        }
        const std::uint64_t to = at + done;
        for (const Patch& patch : patches) {
            const std::uint64_t end = patch.at + patch.bytes.size();
            if (end <= at || patch.at >= to)
                continue;
            const std::uint64_t from = std::max(patch.at, at);
            std::memcpy(buffer.data() + (from - at), patch.bytes.data() + (from - patch.at),
                        static_cast<std::size_t>(std::min(end, to) - from));
        }
        at = to;
        return done;
    });
    const auto step = static_cast<std::size_t>(rows.Channels());
    for (int y = 0; y < page.m_heightPixels; ++y) {
        const std::uint8_t* row = rows.Next();
        if (row == nullptr)
            return false;
        for (AreaReducer* reducer : reducers)
            reducer->AddRow(y, row, step);
    }
    return true;
}

// The rows of a page whose copy the stamp writes anew (ASCII85, JPEG): the file read whole, the
// stamp's ranges laid on it and cut or grown to copySize (unless 0), its data decoded (DecodedImage) and
// given to the reducers as binary data. false with the errno value in error (0 when the data does
// not decode).
bool StreamDecodedImage(int fd, std::uint64_t size, const PageRecord& page, const ImageLayout& layout,
                        const std::vector<Patch>& patches, std::uint64_t copySize,
                        const std::vector<AreaReducer*>& reducers, int& error)
{
    error = 0;
    std::vector<unsigned char> file(static_cast<std::size_t>(size));
    for (std::size_t done = 0; done < file.size();) {
        const ssize_t n = ::pread(fd, file.data() + done, file.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    for (const Patch& patch : patches) {
        if (file.size() < patch.at + patch.bytes.size())
            file.resize(static_cast<std::size_t>(patch.at + patch.bytes.size()));
        std::copy(patch.bytes.begin(), patch.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(patch.at));
    }
    if (copySize != 0)
        file.resize(static_cast<std::size_t>(copySize));
    // A count written wider moves the keyword: it is found again in these bytes.
    const unsigned char* found =
        FindBytesReverse(file.data(), page.m_dataKeyword.c_str(), static_cast<std::ptrdiff_t>(file.size()));
    if (found == nullptr)
        return false;
    const auto keyword = static_cast<std::uint64_t>(found - file.data());
    const std::uint64_t start = DataStart(file, keyword, page.m_dataKeyword.size());
    if (start >= file.size())
        return false;
    const auto data = DecodedImage(page, std::span<const unsigned char>(file).subspan(start));
    if (!data)
        return false;
    std::size_t at = 0;
    ImageRows rows(page, layout, [&](std::span<unsigned char> buffer) -> std::size_t {
        const std::size_t n = std::min(buffer.size(), data->size() - at);
        std::memcpy(buffer.data(), data->data() + at, n);
        at += n;
        return n;
    });
    const auto step = static_cast<std::size_t>(rows.Channels());
    for (int y = 0; y < page.m_heightPixels; ++y) {
        const std::uint8_t* row = rows.Next();
        if (row == nullptr)
            return false;
        for (AreaReducer* reducer : reducers)
            reducer->AddRow(y, row, step);
    }
    return true;
}

} // namespace

std::string CarriedNumber(const CFoliotagDoc& doc, int row)
{
    const auto drawn = ForecastPage(doc, row).DrawnNumber();
    return drawn ? std::to_string(*drawn) : std::string();
}

PageThumb MakePageThumb(const CFoliotagDoc& doc, int row, const ThumbRequest& request)
{
    std::vector<unsigned char> buffer;
    return MakePageThumb(doc, row, request, buffer);
}

namespace {

PageThumb MakeThumb(const CFoliotagDoc& doc, int row, const ThumbRequest& request, std::vector<unsigned char>& bytes)
{
    PageThumb thumb;
    thumb.row = row;
    const auto& slot = doc.m_pages[static_cast<std::size_t>(row)];
    if (!slot || slot->m_sourcePath.empty())
        return thumb;
    const PageRecord& page = *slot;
    const PageRow described = ForecastPage(doc, row).row;
    thumb.file = request.after ? OutputPath(doc, row) : page.m_sourcePath;

    if (request.after) {
        struct stat st {};
        if (::stat(thumb.file.c_str(), &st) != 0 && errno == ENOENT) {
            thumb.state = PageState::Missing;
            return thumb;
        }
    }

    if (!described.processable) {
        thumb.state = PageState::Rejected;
        thumb.notes = RejectionReasons(described);
        // A path that names no file here is never handed on as if it were a name of this system.
        if (request.ghostscript != nullptr && page.m_pathNote.empty()) {
            RenderLimits limits;
            limits.budget = request.renderBudget;
            limits.stop = request.stop;
            RenderOutcome rendered =
                request.ghostscript->Render(thumb.file, request.maxWidth, request.maxHeight, limits);
            thumb.picture = std::move(rendered.picture);
            if (rendered.end == RenderEnd::OverBudget || rendered.end == RenderEnd::TimedOut) {
                thumb.renderCut = true;
                thumb.notes.push_back(rendered.end == RenderEnd::OverBudget
                                          ? proof_messages::RenderOverBudget(request.renderBudget->Seconds())
                                          : proof_messages::RenderTimedOut(limits.timeoutSeconds));
            }
            // A file no program could read needs no Ghostscript to say so.
            if (rendered.end == RenderEnd::NotStarted)
                thumb.ghostscriptMissing = ::access(thumb.file.c_str(), R_OK) == 0;
        }
        return thumb;
    }

    int error = 0;
    UniqueFd file;
    std::uint64_t size = 0;
    if (!OpenPage(thumb.file, file, size, error)) {
        thumb.state = PageState::Unreadable;
        thumb.notes.push_back(proof_messages::Unreadable(thumb.file, error));
        return thumb;
    }
    // The bytes the stamp changes, worked out on the file as it is read; from a numbered copy
    // only where they lie, for the enlarged region.
    std::vector<Patch> patches;
    std::vector<std::string> stampNotes;
    std::optional<std::uint64_t> keywordAt;
    std::optional<PixelRect> numberArea;
    std::uint64_t copySize = 0; // the copy's size where the stamp changes it, else 0
    try {
        const StampSink sink = [&](std::uint64_t at, std::span<const unsigned char> changed) {
            patches.push_back({at, {changed.begin(), changed.end()}});
        };
        StampOutcome stamped = StampPage(RequestFor(doc, row, StampToSink{file.Get(), size, sink},
                                                    request.after ? std::string() : OutputPath(doc, row)));
        stampNotes = std::move(stamped.messages);
        keywordAt = stamped.keywordAt;
        numberArea = stamped.numberArea;
        copySize = stamped.copySize.value_or(0);
    } catch (const std::bad_alloc&) {
        stampNotes = {stamp_messages::Measure(ENOMEM)};
    }
    if (!request.after) {
        thumb.notes = std::move(stampNotes);
        thumb.number = thumb.notes.empty() ? CarriedNumber(doc, row) : std::string();
    } else {
        thumb.number = CarriedNumber(doc, row);
    }
    GreyImageLayout grey;
    // Other formats than grey binary are decoded row by row, in colour where the page has it.
    const bool general = page.m_colorKind != ColorGrey || page.m_encoding != EncodingBinary;
    const ImageLayout image = general ? PageImageLayout(page) : ImageLayout{};
    std::uint64_t dataStart = 0;
    if (general ? !image.Supported() || !FindDataStart(file.Get(), size, page, keywordAt, dataStart)
                : !FindGrey(file.Get(), size, page, keywordAt, grey)) {
        if (thumb.notes.empty())
            thumb.notes.push_back(proof_messages::NoImage(thumb.file));
        thumb.state = PageState::Unreadable;
        thumb.number.clear();
        return thumb;
    }
    thumb.state = thumb.notes.empty() ? PageState::Numbered : PageState::Unreadable;
    const int width = page.m_widthPixels, height = page.m_heightPixels;
    const int channels = general ? ShownChannels(page.m_colorKind) : 1;
    AreaReducer picture(0, 0, width, height, request.maxWidth, request.maxHeight, channels);
    // The hidden number at the spine is enlarged apart from the visible one.
    std::optional<PixelRect> hidden;
    if (request.zoom && thumb.state == PageState::Numbered)
        hidden = HiddenNumberBox(doc, row);
    std::optional<PixelRect> zoomRect, hiddenRect;
    PixelRect found{};
    int left = 0, top = 0, right = 0, bottom = 0;
    // The stamp tells where the number of any format lies; a grey binary page's patches show it.
    if (request.zoom && thumb.state == PageState::Numbered && general && numberArea)
        zoomRect = WithMargin(*numberArea, width, height);
    else if (request.zoom && thumb.state == PageState::Numbered && !general &&
             PatchedRegion(patches, grey, width, height, left, top, right, bottom, hidden))
        zoomRect = WithMargin({left, top, right, bottom}, width, height);
    if (hidden) {
        found = {std::max(0ll, hidden->left), std::max(0ll, hidden->top), std::min<long long>(width, hidden->right),
                 std::min<long long>(height, hidden->bottom)};
        if (found.right > found.left && found.bottom > found.top)
            hiddenRect = WithMargin(found, width, height);
    }
    std::optional<AreaReducer> zoom, hiddenZoom;
    if (zoomRect)
        zoom.emplace(static_cast<int>(zoomRect->left), static_cast<int>(zoomRect->top),
                     static_cast<int>(zoomRect->right - zoomRect->left),
                     static_cast<int>(zoomRect->bottom - zoomRect->top), request.zoomMax, request.zoomMax, channels);
    if (hiddenRect)
        hiddenZoom.emplace(static_cast<int>(hiddenRect->left), static_cast<int>(hiddenRect->top),
                           static_cast<int>(hiddenRect->right - hiddenRect->left),
                           static_cast<int>(hiddenRect->bottom - hiddenRect->top), request.zoomMax, request.zoomMax,
                           channels);
    if (request.after) {
        patches.clear(); // the copy is shown as it is
        copySize = 0;
    }
    std::vector<AreaReducer*> reducers{&picture};
    if (zoom)
        reducers.push_back(&*zoom);
    if (hiddenZoom)
        reducers.push_back(&*hiddenZoom);
    const bool streamed = LengthChangingEncoding(page.m_encoding)
                              ? StreamDecodedImage(file.Get(), size, page, image, patches, copySize, reducers, error)
                          : general ? StreamImage(file.Get(), dataStart, size, page, image, patches, reducers, error)
                                    : StreamRows(file.Get(), grey, height, patches, reducers, bytes, error);
    if (!streamed) {
        thumb.state = PageState::Unreadable;
        thumb.number.clear();
        if (error != 0)
            thumb.notes.push_back(proof_messages::Unreadable(thumb.file, error));
        else if (thumb.notes.empty())
            thumb.notes.push_back(proof_messages::NoImage(thumb.file));
        return thumb;
    }
    thumb.picture = picture.Take();
    if (zoom) {
        thumb.zoom = zoom->Take();
        BoxAsFractions(*zoomRect, width, height, thumb.zoomBox);
    }
    if (hiddenZoom) {
        thumb.hiddenZoom = hiddenZoom->Take();
        BoxAsFractions(*hiddenRect, width, height, thumb.hiddenZoomBox);
    }
    return thumb;
}

} // namespace

PageThumb MakePageThumb(const CFoliotagDoc& doc, int row, const ThumbRequest& request,
                        std::vector<unsigned char>& bytes)
{
    PageThumb thumb = MakeThumb(doc, row, request, bytes);
    if (!request.after || thumb.state == PageState::NoFile)
        return thumb;
    // A copy that is there can still be the wrong one: swapped, unnumbered, old or damaged. The
    // words are verify's, for a missing one too.
    const PageVerdict verdict = VerifyPage(doc, row, doc.m_outputFolder);
    thumb.verdict = verdict.verdict;
    if (verdict.verdict != Verdict::Ok) {
        if (thumb.state != PageState::Missing)
            thumb.state = PageState::Mismatch;
        thumb.notes.insert(thumb.notes.begin(), VerdictText(verdict));
    }
    return thumb;
}
