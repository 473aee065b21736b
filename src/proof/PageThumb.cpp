// SPDX-License-Identifier: MIT
#include "proof/PageThumb.h"

#include "eps/GreyPlane.h"
#include "eps/ImageLayout.h"
#include "eps/ScanPrimitives.h"
#include "framework/Format.h"
#include "framework/SystemReason.h"
#include "framework/UniqueFd.h"
#include "numbering/Run.h"
#include "numbering/Stamp.h"
#include "numbering/Verify.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "proof/Ghostscript.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace proof_messages {

std::string Missing(const std::string& path)
{
    return StringPrintf("出力フォルダにありません: %s", path.c_str());
}

std::string Unreadable(const std::string& path, int code)
{
    return StringPrintf("ファイルを読めません: %s コード＝%d（%s）", path.c_str(), code, SystemReason(code).c_str());
}

std::string NoImage(const std::string& path)
{
    return StringPrintf("画像データが見つかりません: %s", path.c_str());
}

} // namespace proof_messages

namespace {

// Where the grey samples lie in a page's bytes, found as the stamp finds them.
bool FindGrey(std::span<const unsigned char> bytes, const PageRecord& page, GreyImageLayout& layout)
{
    if (page.m_dataKeyword.empty())
        return false;
    const unsigned char* found =
        FindBytesReverse(bytes.data(), page.m_dataKeyword.c_str(), static_cast<std::ptrdiff_t>(bytes.size()));
    if (found == nullptr)
        return false;
    const std::uint64_t start =
        DataStart(bytes, static_cast<std::uint64_t>(found - bytes.data()), page.m_dataKeyword.size());
    layout = LayOutGreyImage(page.m_widthPixels, page.m_heightPixels, page.m_padChannels, page.m_blockSize, start,
                             bytes.size());
    return layout.Inside();
}

// Any other format the stamp writes, as grey levels in plane, which layout then describes.
bool FindPlane(std::span<const unsigned char> bytes, const PageRecord& page, GreyImageLayout& layout,
               std::vector<std::uint8_t>& plane)
{
    if (page.m_dataKeyword.empty())
        return false;
    const unsigned char* found =
        FindBytesReverse(bytes.data(), page.m_dataKeyword.c_str(), static_cast<std::ptrdiff_t>(bytes.size()));
    if (found == nullptr)
        return false;
    const std::uint64_t start =
        DataStart(bytes, static_cast<std::uint64_t>(found - bytes.data()), page.m_dataKeyword.size());
    auto grey = GreyPlane(bytes, page, start);
    if (!grey)
        return false;
    plane = std::move(*grey);
    layout = LayOutGreyImage(page.m_widthPixels, page.m_heightPixels, 0, page.m_widthPixels, 0, plane.size());
    return layout.Inside();
}

// The whole file through block reads. It is opened for reading only, never blocking, with a
// shared lock as the run's copy takes on a source: pages on other threads read the same file at
// once, and a file that another Foliotag is writing or analysing is waited for briefly.
bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes, int& error)
{
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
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
    try {
        bytes.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(file.Get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0)
            break; // the file shrank: it ends here
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}

// The rectangle the stamp changes on this page: the stamp run on an image of mid grey, which
// both the digits (to 0) and the halo (to 255) change. Empty when the number lies outside.
bool StampedRegion(const CFoliotagDoc& doc, int row, const PageRecord& page, const GreyImageLayout& grey, int& left,
                   int& top, int& right, int& bottom)
{
    const int width = page.m_widthPixels, height = page.m_heightPixels;
    std::vector<unsigned char> probe;
    const std::string head = page.m_dataKeyword + "\n";
    try {
        probe.assign(head.size() + static_cast<std::size_t>(grey.end - grey.dataStart), 128);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(probe.data(), head.data(), head.size());
    if (!StampBuffer(doc, row, probe).empty())
        return false;
    left = width;
    top = height;
    right = bottom = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* line = probe.data() + head.size() + static_cast<std::size_t>(y) * grey.rowStride;
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (line[static_cast<std::size_t>(x) * grey.sampleStep] != 128) {
                if (first < 0)
                    first = x;
                last = x;
            }
        if (first < 0)
            continue;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    return right > left && bottom > top;
}

void AddZoom(const CFoliotagDoc& doc, int row, const PageRecord& page, std::span<const unsigned char> bytes,
             const GreyImageLayout& grey, const ThumbRequest& request, PageThumb& thumb)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!StampedRegion(doc, row, page, grey, left, top, right, bottom))
        return;
    const int width = page.m_widthPixels, height = page.m_heightPixels;
    // Some of the page around the number, as an eye needs to judge its place.
    const int margin = std::max(8, (bottom - top) / 3);
    left = std::max(0, left - margin);
    top = std::max(0, top - margin);
    right = std::min(width, right + margin);
    bottom = std::min(height, bottom + margin);
    thumb.zoom = AreaAverage(bytes.data() + grey.dataStart, grey.rowStride, grey.sampleStep, left, top, right - left,
                             bottom - top, request.zoomMax, request.zoomMax);
    thumb.zoomBox[0] = static_cast<double>(left) / width;
    thumb.zoomBox[1] = static_cast<double>(top) / height;
    thumb.zoomBox[2] = static_cast<double>(right - left) / width;
    thumb.zoomBox[3] = static_cast<double>(bottom - top) / height;
}

} // namespace

std::string CarriedNumber(const CFoliotagDoc& doc, int row)
{
    return StampedText(*doc.m_pages[static_cast<std::size_t>(row)], doc.m_numbering, row).value_or(std::string());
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
    const PageRow described = DescribeRow(row, page, doc.m_numbering.m_formats);
    thumb.file = request.after ? OutputPath(doc, row) : page.m_sourcePath;

    if (request.after) {
        struct stat st {};
        if (::stat(thumb.file.c_str(), &st) != 0 && errno == ENOENT) {
            thumb.state = PageState::Missing;
            thumb.notes.push_back(proof_messages::Missing(thumb.file));
            return thumb;
        }
    }

    if (!described.processable) {
        thumb.state = PageState::Rejected;
        thumb.notes = RejectionReasons(described);
        // A path that names no file here is never handed on as if it were a name of this system.
        if (request.ghostscript != nullptr && page.m_pathNote.empty())
            thumb.picture = request.ghostscript->Render(thumb.file, request.maxWidth, request.maxHeight);
        return thumb;
    }

    int error = 0;
    if (!ReadFile(thumb.file, bytes, error)) {
        thumb.state = PageState::Unreadable;
        thumb.notes.push_back(proof_messages::Unreadable(thumb.file, error));
        return thumb;
    }
    const std::span<unsigned char> view(bytes.data(), bytes.size());
    if (!request.after) {
        thumb.notes = StampBuffer(doc, row, view, OutputPath(doc, row));
        thumb.number = thumb.notes.empty() ? CarriedNumber(doc, row) : std::string();
    } else {
        thumb.number = CarriedNumber(doc, row);
    }
    GreyImageLayout grey;
    std::vector<std::uint8_t> plane;
    const bool greyBinary = page.m_colorKind == ColorGrey && page.m_encoding == EncodingBinary;
    if (greyBinary ? !FindGrey(view, page, grey) : !FindPlane(view, page, grey, plane)) {
        if (thumb.notes.empty())
            thumb.notes.push_back(proof_messages::NoImage(thumb.file));
        thumb.state = PageState::Unreadable;
        thumb.number.clear();
        return thumb;
    }
    thumb.state = thumb.notes.empty() ? PageState::Numbered : PageState::Unreadable;
    const unsigned char* samples = greyBinary ? view.data() : plane.data();
    thumb.picture = AreaAverage(samples + grey.dataStart, grey.rowStride, grey.sampleStep, 0, 0, page.m_widthPixels,
                                page.m_heightPixels, request.maxWidth, request.maxHeight);
    // The enlarged number is found by a probe stamp of a grey page's layout.
    if (request.zoom && thumb.state == PageState::Numbered && greyBinary)
        AddZoom(doc, row, page, view, grey, request, thumb);
    return thumb;
}

} // namespace

PageThumb MakePageThumb(const CFoliotagDoc& doc, int row, const ThumbRequest& request,
                        std::vector<unsigned char>& bytes)
{
    PageThumb thumb = MakeThumb(doc, row, request, bytes);
    if (!request.after || thumb.state == PageState::NoFile || thumb.state == PageState::Missing)
        return thumb;
    // A copy that is there can still be the wrong one: swapped, unnumbered, old or damaged.
    const PageVerdict verdict = VerifyPage(doc, row, doc.m_outputFolder);
    if (verdict.verdict != Verdict::Ok) {
        thumb.state = PageState::Mismatch;
        thumb.notes.insert(thumb.notes.begin(), VerdictText(verdict));
    }
    return thumb;
}
