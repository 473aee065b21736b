// SPDX-License-Identifier: MIT
#include "proof/ProofSheet.h"

#include "framework/CException.h"
#include "framework/Format.h"
#include "framework/PrivateFile.h"
#include "framework/ShownText.h"
#include "framework/UniqueFd.h"
#include "numbering/TextRasteriser.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "proof/Ghostscript.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr double kPictureDpi = 150.0;
constexpr double kLabelSize = 6.5;
constexpr double kNoteSize = 6.0;
constexpr double kTitleSize = 9.0;

[[noreturn]] void Fail(const std::string& path, const std::string& what, int code)
{
    throw CException::System(path, what + ": " + std::strerror(code));
}

// The PDF written under a hidden name beside its place, put on disk and renamed there once
// complete, its folder put on disk after.
class PdfFile {
public:
    explicit PdfFile(std::string path) : m_path(std::move(path))
    {
        struct stat st {};
        mode_t mode = 0644;
        if (::stat(m_path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                Fail(m_path, "cannot write the proof", EISDIR);
            if (!(st.st_mode & S_IWUSR))
                Fail(m_path, "cannot replace the proof (it is read-only)", EACCES);
            mode = st.st_mode & 07777;
        }
        const auto slash = m_path.rfind('/');
        m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_path.substr(0, slash);
        const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
        m_temporary = m_folder + "/." + name + ".XXXXXX";
        m_fd.Reset(::mkostemp(m_temporary.data(), O_CLOEXEC));
        if (!m_fd.IsOpen())
            Fail(m_path, "cannot write the proof", errno);
        ::fchmod(m_fd.Get(), mode);
    }
    ~PdfFile()
    {
        m_fd.Reset();
        if (!m_committed)
            ::unlink(m_temporary.c_str());
    }
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length)
    {
        auto* self = static_cast<PdfFile*>(closure);
        while (length > 0) {
            const ssize_t n = ::write(self->m_fd.Get(), data, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                self->m_error = n < 0 ? errno : ENOSPC;
                return CAIRO_STATUS_WRITE_ERROR;
            }
            data += n;
            length -= static_cast<unsigned int>(n);
        }
        return CAIRO_STATUS_SUCCESS;
    }

    void Commit()
    {
        if (m_error != 0)
            Fail(m_path, "writing the proof failed", m_error);
        if (::fsync(m_fd.Get()) != 0)
            Fail(m_path, "writing the proof failed", errno);
        if (const int failed = m_fd.Close(); failed != 0)
            Fail(m_path, "writing the proof failed", failed);
        if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
            Fail(m_path, "cannot put the proof in place", errno);
        m_committed = true;
        // Until the folder is on disk a power cut can take the new name back to the old file.
        if (const int failed = SyncFolder(m_folder); failed != 0)
            Fail(m_path, "writing the proof's folder to disk failed", failed);
    }
    int Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_folder;
    std::string m_temporary;
    UniqueFd m_fd;
    int m_error = 0;
    bool m_committed = false;
};

// The face the labels are set in: the number font's matching for a Japanese Gothic.
cairo_font_face_t* LabelFace()
{
    LogFont font;
    font.SetFaceName("ＭＳ ゴシック");
    font.lfCharSet = LogFont::kShiftJisCharSet;
    const std::optional<FontChoice> choice = ResolveFont(font);
    if (!choice)
        throw CException("no Japanese font is installed for the proof's labels (install fonts-ipafont-gothic)");
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(choice->file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, choice->index);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    return face;
}

// The text as a line shows it (names from disk need not be UTF-8), its code points from both
// ends with "…" between, as many as fit in width.
std::string ElideMiddle(cairo_t* cr, const std::string& raw, double width)
{
    const std::string text = ShownText(raw);
    auto advance = [cr](const std::string& s) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, s.c_str(), &extents);
        return extents.x_advance;
    };
    if (advance(text) <= width)
        return text;
    std::vector<std::size_t> starts; // byte offset of each code point
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    auto elided = [&](std::size_t keep) {
        const std::size_t front = (keep + 1) / 2, back = keep / 2;
        const std::size_t frontEnd = front < starts.size() ? starts[front] : text.size();
        const std::size_t backStart = starts[starts.size() - back];
        return text.substr(0, frontEnd) + "…" + text.substr(backStart);
    };
    std::size_t low = 0, high = starts.size() - 1;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (advance(elided(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return elided(low);
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

cairo_surface_t* SurfaceOf(const Raster& raster)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, raster.width, raster.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < raster.height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < raster.width; ++x) {
            const std::uint32_t r = raster.At(x, y, 0);
            const std::uint32_t g = raster.channels == 3 ? raster.At(x, y, 1) : r;
            const std::uint32_t b = raster.channels == 3 ? raster.At(x, y, 2) : r;
            line[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

void DrawRaster(cairo_t* cr, const Raster& raster, const Box& target, cairo_filter_t filter)
{
    cairo_surface_t* surface = SurfaceOf(raster);
    cairo_save(cr);
    cairo_translate(cr, target.x, target.y);
    cairo_scale(cr, target.width / raster.width, target.height / raster.height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_rectangle(cr, 0, 0, raster.width, raster.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

void StrokeBox(cairo_t* cr, const Box& box, double r, double g, double b, double width, bool dashed = false)
{
    cairo_save(cr);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_set_line_width(cr, width);
    if (dashed) {
        const double dash[] = {2.0, 2.0};
        cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Text(cairo_t* cr, double x, double baseline, const std::string& text)
{
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, text.c_str());
}

std::vector<std::string> Lines(const std::vector<std::string>& notes)
{
    std::vector<std::string> lines;
    for (const std::string& note : notes) {
        std::size_t from = 0;
        while (from <= note.size()) {
            const std::size_t end = std::min(note.find('\n', from), note.size());
            std::string line = note.substr(from, end - from);
            if (line.find_first_not_of(' ') != std::string::npos)
                lines.push_back(line.substr(line.find_first_not_of(' ')));
            from = end + 1;
        }
    }
    return lines;
}

// The lines broken where they are wider than width, between code points, so that a long note
// (where a page's copy differs, and from which offset) is read whole.
std::vector<std::string> Wrapped(cairo_t* cr, const std::vector<std::string>& lines, double width)
{
    auto advance = [cr](const std::string& s) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, s.c_str(), &extents);
        return extents.x_advance;
    };
    std::vector<std::string> wrapped;
    for (std::string rest : lines) {
        while (advance(rest) > width) {
            std::size_t cut = 0; // the longest front of whole code points that fits
            for (std::size_t i = 1; i <= rest.size(); ++i)
                if (i == rest.size() || (static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) {
                    if (advance(rest.substr(0, i)) > width)
                        break;
                    cut = i;
                }
            if (cut == 0)
                break;
            wrapped.push_back(rest.substr(0, cut));
            rest.erase(0, cut);
        }
        wrapped.push_back(std::move(rest));
    }
    return wrapped;
}

class SheetPainter {
public:
    SheetPainter(const CFoliotagDoc& doc, const ProofLayout& layout, const ProofOptions& options, cairo_t* cr)
        : m_doc(doc), m_layout(layout), m_options(options), m_cr(cr)
    {
    }

    void Title(int sheet)
    {
        cairo_t* cr = m_cr;
        const Box box = m_layout.Title();
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_size(cr, kTitleSize);
        std::string title = "校正紙";
        if (!m_options.title.empty())
            title += "　" + m_options.title;
        title += StringPrintf("　%d / %d", sheet + 1, m_layout.SheetCount());
        title += m_layout.GetBinding() == Binding::Right ? "　右綴じ" : "　左綴じ";
        if (m_options.after)
            title += "　出力フォルダ: " + m_doc.m_outputFolder;
        Text(cr, box.x, box.y + kTitleSize, ElideMiddle(cr, title, box.width));
    }

    void Page(const PageThumb& thumb)
    {
        cairo_t* cr = m_cr;
        const PagePlace place = m_layout.Place(thumb.row);
        const PageRecord& page = *m_doc.m_pages[static_cast<std::size_t>(thumb.row)];
        const PageRow described = DescribeRow(thumb.row, page, m_doc.m_numbering.m_formats);
        const bool fault = thumb.state != PageState::NoFile && thumb.state != PageState::Numbered;

        Box frame = place.page;
        if (!thumb.picture.Empty()) {
            // The picture as large as the frame allows, in its own proportions, against the
            // spine and at the top.
            const double scale = std::min(frame.width / thumb.picture.width, frame.height / thumb.picture.height);
            const double width = thumb.picture.width * scale, height = thumb.picture.height * scale;
            frame = {place.leftHand ? frame.Right() - width : frame.x, frame.y, width, height};
            DrawRaster(cr, thumb.picture, frame, CAIRO_FILTER_GOOD);
        }
        if (thumb.state == PageState::NoFile)
            StrokeBox(cr, frame, 0.6, 0.6, 0.6, 0.5, true);
        else if (fault)
            StrokeBox(cr, frame, 0.85, 0, 0, 1.0);
        else
            StrokeBox(cr, frame, 0.3, 0.3, 0.3, 0.4);

        if (thumb.state == PageState::NoFile && !page.m_comment.empty()) {
            cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
            cairo_set_font_size(cr, kTitleSize);
            const std::string text = ElideMiddle(cr, page.m_comment, frame.width - 4);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, text.c_str(), &extents);
            Text(cr, frame.x + (frame.width - extents.x_advance) / 2, frame.y + frame.height / 2, text);
        }
        if (fault)
            Notes(thumb, frame);
        if (!thumb.zoom.Empty() && place.zoom.width > 0)
            Zoom(thumb, frame, place);
        Label(thumb, place, described, fault);
    }

private:
    void Notes(const PageThumb& thumb, const Box& frame)
    {
        cairo_t* cr = m_cr;
        cairo_set_font_size(cr, kNoteSize);
        std::vector<std::string> lines;
        if (thumb.picture.Empty() && thumb.state == PageState::Rejected)
            lines.push_back("ノンブルを入れられません");
        for (std::string& line : Lines(thumb.notes))
            lines.push_back(std::move(line));
        double baseline = frame.y + 3 + kNoteSize;
        for (const std::string& line : Wrapped(cr, lines, frame.width - 6)) {
            if (baseline > frame.Bottom() - 2)
                break;
            const std::string text = ElideMiddle(cr, line, frame.width - 6);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, text.c_str(), &extents);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
            cairo_rectangle(cr, frame.x + 2, baseline - kNoteSize, extents.x_advance + 2, kNoteSize * 1.3);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.85, 0, 0);
            Text(cr, frame.x + 3, baseline, text);
            baseline += kNoteSize * 1.35;
        }
    }

    void Zoom(const PageThumb& thumb, const Box& frame, const PagePlace& place)
    {
        cairo_t* cr = m_cr;
        const Box marked{frame.x + thumb.zoomBox[0] * frame.width, frame.y + thumb.zoomBox[1] * frame.height,
                         thumb.zoomBox[2] * frame.width, thumb.zoomBox[3] * frame.height};
        StrokeBox(cr, marked, 0.1, 0.3, 0.9, 0.4);
        const double room = place.zoom.width - 6;
        double width = room, height = room * thumb.zoom.height / thumb.zoom.width;
        if (height > place.zoom.height) {
            height = place.zoom.height;
            width = height * thumb.zoom.width / thumb.zoom.height;
        }
        const double x = place.leftHand ? place.zoom.Right() - 3 - width : place.zoom.x + 3;
        const double centre = marked.y + marked.height / 2;
        const double y = std::clamp(centre - height / 2, place.zoom.y, place.zoom.Bottom() - height);
        const Box target{x, y, width, height};
        DrawRaster(cr, thumb.zoom, target, CAIRO_FILTER_NEAREST);
        StrokeBox(cr, target, 0.1, 0.3, 0.9, 0.6);
    }

    void Label(const PageThumb& thumb, const PagePlace& place, const PageRow& described, bool fault)
    {
        cairo_t* cr = m_cr;
        const Box& box = place.label;
        cairo_set_font_size(cr, kLabelSize);
        const double line = kLabelSize * 1.35;
        std::string first = described.cells[1];
        if (thumb.state != PageState::NoFile)
            first += thumb.number.empty() ? "　ノンブルなし" : "　ノンブル " + thumb.number;
        cairo_set_source_rgb(cr, fault ? 0.85 : 0, 0, 0);
        Text(cr, box.x, box.y + kLabelSize, ElideMiddle(cr, first, box.width));
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        if (!thumb.file.empty())
            Text(cr, box.x, box.y + kLabelSize + line, ElideMiddle(cr, BaseName(thumb.file), box.width));
        if (!described.cells[2].empty())
            Text(cr, box.x, box.y + kLabelSize + 2 * line, ElideMiddle(cr, described.cells[2], box.width));
    }

    const CFoliotagDoc& m_doc;
    const ProofLayout& m_layout;
    const ProofOptions& m_options;
    cairo_t* m_cr;
};

// The pages made on worker threads, handed over in page order, never more than a window of
// pages ahead of the drawing.
class PagePipeline {
public:
    PagePipeline(const CFoliotagDoc& doc, int pageCount, const ThumbRequest& request, unsigned jobs)
        : m_doc(doc), m_count(pageCount), m_request(request), m_results(static_cast<std::size_t>(pageCount)),
          m_failures(static_cast<std::size_t>(pageCount))
    {
        const unsigned threads = std::min<unsigned>(jobs, static_cast<unsigned>(std::max(pageCount, 0)));
        m_window = static_cast<int>(threads) * 2 + 2;
        if (threads <= 1)
            return;
        // A thread the system cannot start (process or memory limits) leaves fewer workers;
        // with none, Take makes each page on the calling thread. Any other failure stops the
        // workers already started, which would otherwise wait at the window for ever.
        try {
            m_workers.reserve(threads);
            for (unsigned t = 0; t < threads; ++t)
                m_workers.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~PagePipeline() { Stop(); }
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    PageThumb Take(int row)
    {
        if (m_workers.empty())
            return MakePageThumb(m_doc, row, m_request, m_buffer);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_results[static_cast<std::size_t>(row)].has_value(); });
        if (m_failures[static_cast<std::size_t>(row)]) {
            m_stop = true;
            m_changed.notify_all();
            std::rethrow_exception(m_failures[static_cast<std::size_t>(row)]);
        }
        PageThumb thumb = std::move(*m_results[static_cast<std::size_t>(row)]);
        m_results[static_cast<std::size_t>(row)].reset();
        m_taken = row + 1;
        m_changed.notify_all();
        return thumb;
    }

private:
    void Stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }

    void Work()
    {
        std::vector<unsigned char> buffer;
        while (true) {
            int row = 0;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_next >= m_count || m_next < m_taken + m_window; });
                if (m_stop || m_next >= m_count)
                    return;
                row = m_next++;
            }
            std::optional<PageThumb> thumb;
            std::exception_ptr failure;
            try {
                thumb = MakePageThumb(m_doc, row, m_request, buffer);
            } catch (...) {
                failure = std::current_exception();
                thumb.emplace();
            }
            std::lock_guard lock(m_mutex);
            m_results[static_cast<std::size_t>(row)] = std::move(thumb);
            m_failures[static_cast<std::size_t>(row)] = failure;
            m_changed.notify_all();
        }
    }

    const CFoliotagDoc& m_doc;
    int m_count;
    ThumbRequest m_request;
    std::vector<unsigned char> m_buffer;
    std::vector<std::optional<PageThumb>> m_results;
    std::vector<std::exception_ptr> m_failures;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_next = 0, m_taken = 0, m_window = 1;
    bool m_stop = false;
    std::vector<std::jthread> m_workers; // last: joined before the rest goes
};

} // namespace

void WriteProof(const CFoliotagDoc& doc, const std::string& pdfPath, const ProofOptions& options,
                const ProofProgress& progress)
{
    const int pageCount = static_cast<int>(std::min<std::uint32_t>(doc.m_pageCount, CFoliotagDoc::kMaxPages));
    const ProofLayout layout(options.paper, options.binding, options.spreadsPerSheet, options.zoomNumbers, pageCount);
    const Ghostscript ghostscript(options.ghostscript);
    ThumbRequest request;
    const Box frame = layout.Place(0).page;
    request.maxWidth = std::max(1, static_cast<int>(frame.width * kPictureDpi / 72.0));
    request.maxHeight = std::max(1, static_cast<int>(frame.height * kPictureDpi / 72.0));
    request.zoom = options.zoomNumbers;
    request.after = options.after;
    request.ghostscript = ghostscript.Available() ? &ghostscript : nullptr;

    PdfFile file(pdfPath);
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(&PdfFile::Write, &file, layout.SheetWidth(), layout.SheetHeight());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                   options.title.empty() ? "校正紙" : ("校正紙 " + options.title).c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Foliotag");
    cairo_t* cr = cairo_create(surface);
    cairo_font_face_t* face = nullptr;
    auto release = [&] {
        if (cr)
            cairo_destroy(cr);
        if (face)
            cairo_font_face_destroy(face);
        if (surface)
            cairo_surface_destroy(surface);
        cr = nullptr;
        face = nullptr;
        surface = nullptr;
    };
    try {
        face = LabelFace();
        cairo_set_font_face(cr, face);
        SheetPainter painter(doc, layout, options, cr);
        PagePipeline pipeline(doc, pageCount, request, std::max(options.jobs, 1u));
        int sheet = -1;
        for (int row = 0; row < pageCount; ++row) {
            const PageThumb thumb = pipeline.Take(row);
            const int on = layout.Place(row).sheet;
            if (on != sheet) {
                if (sheet >= 0)
                    cairo_show_page(cr);
                sheet = on;
                painter.Title(sheet);
            }
            painter.Page(thumb);
            if (progress)
                progress(row, pageCount, thumb);
        }
        if (sheet >= 0)
            cairo_show_page(cr);
        cairo_status_t status = cairo_status(cr);
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS)
            status = cairo_surface_status(surface);
        release();
        if (file.Error() != 0)
            Fail(pdfPath, "writing the proof failed", file.Error());
        if (status != CAIRO_STATUS_SUCCESS)
            throw CException::System(pdfPath,
                                     std::string("drawing the proof failed: ") + cairo_status_to_string(status));
        file.Commit();
    } catch (...) {
        release();
        throw;
    }
}
