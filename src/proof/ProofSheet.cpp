// SPDX-License-Identifier: MIT
#include "proof/ProofSheet.h"

#include "framework/CException.h"
#include "framework/Format.h"
#include "framework/PrivateFile.h"
#include "framework/ShownText.h"
#include "framework/SystemReason.h"
#include "framework/UniqueFd.h"
#include "numbering/FontLibraries.h"
#include "numbering/Forecast.h"
#include "numbering/TextRasteriser.h"
#include "numbering/TrimFrame.h"
#include "numbering/Verify.h"
#include "plan/CFoliotagDoc.h"
#include "plan/RowRule.h"
#include "proof/Ghostscript.h"
#include "proof/ProofLibraries.h"
#include "proof/SheetImage.h"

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

// Draws the pages of a numbering plan onto proof sheets and writes them as one PDF. WriteProof
// starts a PagePipeline, whose workers turn each row into a ReadyPage, and takes the pages back in
// row order. SheetPainter then draws each one where ProofLayout places it, with its frame, marks,
// notes, enlarged numbers and label. Cairo sends the PDF bytes through PdfFile::Write into a
// private file, and only Commit puts that file at the requested name. A stop or an error before
// then leaves whatever was at that name as it was.
constexpr double kPictureDpi = 150.0;
constexpr double kLabelSize = 6.5;
constexpr double kNoteSize = 6.0;
constexpr double kTitleSize = 9.0;

// The error number is a parameter rather than errno read here, because callers also pass a fixed
// code such as EISDIR or one kept from an earlier failed write.
[[noreturn]] void Fail(const std::string& path, const std::string& what, int code)
{
    // The command line's words, and the desktop program's own.
    throw CException::System(path, what + ": " + std::strerror(code), code)
        .WithText(StringPrintf(
            "校正紙を書き込めませんでした。\n ファイル＝%s\n 理由＝%s\n保存先を変えてもう一度作成して下さい。",
            ShownText(path).c_str(), SystemReason(code).c_str()));
}

// Creation and the removal of stale files both use this stem. They must agree, or leftovers would
// not be recognised.
constexpr const char* kProofTemporaryStem = ".foliotag-proof-";

// The PDF written as a new file beside its place (unnamed where the file system allows, else
// under a short hidden name), put on disk and renamed there once complete, its folder put on
// disk after. Only a regular file is replaced, or a name given to none; the file at the name
// is never opened.
class PdfFile {
public:
    // Every refusal comes before the private file is created, so a name that cannot be written
    // fails early, before any page is rendered. The final mode is worked out here too and kept for
    // Commit.
    explicit PdfFile(std::string path) : m_path(std::move(path))
    {
        // Zeroed so that a name that does not exist yet fails the S_ISREG tests below and is
        // treated as a new file.
        struct stat st {};
        mode_t mode = 0666;
        if (::lstat(m_path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                Fail(m_path, "cannot write the proof", EISDIR);
            if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
                throw CException::System(m_path, "cannot write the proof: the name is a device, a FIFO or a socket, "
                                                 "not a file; name a regular file or a new one");
            // The rename in Commit depends on the folder's permissions, not the file's, so without
            // this test a read-only proof would be replaced without complaint.
            if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
                Fail(m_path, "cannot replace the proof (it is read-only)", EACCES);
            // A replaced file passes its permission bits on to the new one. The mask drops the
            // set-id and sticky bits.
            if (S_ISREG(st.st_mode))
                mode = st.st_mode & 0777;
        } else if (errno != ENOENT) {
            Fail(m_path, "cannot write the proof", errno);
        }
        if (!S_ISREG(st.st_mode)) {
            // The umask can only be read by setting it, so it is put straight back. It belongs to
            // the whole process; WriteProof gets here before its pipeline starts any threads. With
            // a umask of 022, 0666 becomes 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode &= ~mask;
        }
        m_mode = mode;
        // The private file goes in the target's own folder, so that the final rename stays within
        // one file system.
        m_folder = FolderOfPath(m_path);
        // Proofs killed before they finished leave hidden files that nothing holds any more.
        RemoveStalePrivateFiles(m_folder, kProofTemporaryStem);
        // Created with 0600, so that other users cannot open the unfinished proof. Commit sets the
        // real mode.
        int error = 0;
        if (!m_file.Create(m_folder, kProofTemporaryStem, 0600, error))
            Fail(m_path, "cannot write the proof", error);
    }
    // Cairo holds this object's address as the closure of its stream, so it must neither be copied
    // nor move.
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // Cairo's stream callback, with the PdfFile as closure. It is called from C code, so it
    // reports failure by status instead of throwing, and leaves the error number in m_error for
    // WriteProof and Commit to raise later.
    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length)
    {
        auto* self = static_cast<PdfFile*>(closure);
        while (length > 0) {
            // A write may take fewer bytes than asked, so the loop advances by n until nothing is
            // left. An interrupted call is simply repeated.
            const ssize_t n = ::write(self->m_file.Fd(), data, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write of zero bytes sets no errno, so it is recorded as a full disk. Otherwise
                // m_error could stay 0 and the failure would lose its reason.
                self->m_error = n < 0 ? errno : ENOSPC;
                return CAIRO_STATUS_WRITE_ERROR;
            }
            data += n;
            length -= static_cast<unsigned int>(n);
        }
        return CAIRO_STATUS_SUCCESS;
    }

    // Call this only after the cairo surface is finished, since finishing still writes through
    // Write. The checks run in order: no earlier write error, then the mode, then the name.
    void Commit()
    {
        if (m_error != 0)
            Fail(m_path, "writing the proof failed", m_error);
        // The mode is set before the file gets its name, so the proof never appears there with the
        // private 0600.
        if (const int failed = SetFileBits(m_file.Fd(), m_mode); failed != 0)
            Fail(m_path, "writing the proof failed", failed);
        int error = 0;
        if (!m_file.Publish(m_path, error))
            Fail(m_path, "cannot put the proof in place", error);
        // The data reached the disk before the rename: a late close error changes nothing.
        static_cast<void>(m_file.Close(error));
    }
    int Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_folder;
    PrivateFile m_file;
    mode_t m_mode = 0644;
    // The errno of the failed write, or 0 while all writes have succeeded.
    int m_error = 0;
};

// The face the labels are set in: the number font's matching for a Japanese Gothic.
cairo_font_face_t* LabelFace()
{
    LogFont font;
    font.SetFaceName("ＭＳ ゴシック");
    font.lfCharSet = LogFont::kShiftJisCharSet;
    const std::optional<FontChoice> choice = ResolveFont(font);
    if (!choice)
        throw CException("no Japanese font is installed for the proof's labels (install fonts-ipafont-gothic)")
            .WithKind(ErrorKind::Resource);
    // The pattern names the resolved file and the index of the face within it, because one font
    // collection can hold several faces. The caller still owns the pattern and destroys it here;
    // the returned face must be released with cairo_font_face_destroy.
    FcPattern* pattern = Fonts().FcPatternCreate();
    Fonts().FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(choice->file.c_str()));
    Fonts().FcPatternAddInteger(pattern, FC_INDEX, choice->index);
    cairo_font_face_t* face = Proof().cairo_ft_font_face_create_for_pattern(pattern);
    Fonts().FcPatternDestroy(pattern);
    return face;
}

// The text as a line shows it (names from disk need not be UTF-8), its code points from both
// ends with "…" between, as many as fit in width.
std::string ElideMiddle(cairo_t* cr, const std::string& raw, double width)
{
    const std::string text = ShownText(raw);
    auto advance = [cr](const std::string& s) {
        cairo_text_extents_t extents;
        Proof().cairo_text_extents(cr, s.c_str(), &extents);
        return extents.x_advance;
    };
    if (advance(text) <= width)
        return text;
    std::vector<std::size_t> starts; // byte offset of each code point
    // Bytes of the form 10xxxxxx continue a UTF-8 code point and are skipped. For "aé", three
    // bytes, the starts are 0 and 1, so no cut falls inside a character.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    auto elided = [&](std::size_t keep) {
        const std::size_t front = (keep + 1) / 2, back = keep / 2;
        const std::size_t frontEnd = front < starts.size() ? starts[front] : text.size();
        const std::size_t backStart = starts[starts.size() - back];
        return text.substr(0, frontEnd) + "…" + text.substr(backStart);
    };
    // Binary search for the largest number of code points to keep. The midpoint rounds up so that
    // low always advances: with low 4 and high 5 it tries 5, where rounding down would try 4 for
    // ever.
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

// Gives what follows the last slash: "in/p001.tif" becomes "p001.tif", and a path without a slash
// is returned whole.
std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Scales the coordinate system so that one unit is one image pixel, then fills the image's own
// rectangle. The image must not be empty, as its sides are divisors; the callers test this first.
// Save and restore keep the scale away from later drawing.
void DrawImage(cairo_t* cr, const SheetImage& image, const Box& target, cairo_filter_t filter)
{
    Proof().cairo_save(cr);
    Proof().cairo_translate(cr, target.x, target.y);
    Proof().cairo_scale(cr, target.width / image.Width(), target.height / image.Height());
    Proof().cairo_set_source_surface(cr, image.Surface(), 0, 0);
    Proof().cairo_pattern_set_filter(Proof().cairo_get_source(cr), filter);
    Proof().cairo_rectangle(cr, 0, 0, image.Width(), image.Height());
    Proof().cairo_fill(cr);
    Proof().cairo_restore(cr);
}

// A page ready to be drawn: what the proof shows of it, its pictures made ready for the PDF.
struct ReadyPage {
    PageThumb thumb;
    SheetImage picture; // as JPEG: the thumbnail of the whole page
    SheetImage zoom;    // lossless: the enlarged number is judged pixel by pixel
    SheetImage hiddenZoom;
};

// Runs on a worker, or on the calling thread when there are no workers. The pictures are converted
// here too, so that work is also spread over the workers. The buffer is passed on so that its
// memory can serve the next page.
ReadyPage MakeReadyPage(const CFoliotagDoc& doc, int row, const ThumbRequest& request,
                        std::vector<unsigned char>& buffer)
{
    ReadyPage page;
    page.thumb = MakePageThumb(doc, row, request, buffer);
    page.picture = SheetImage(page.thumb.picture, true);
    page.zoom = SheetImage(page.thumb.zoom, false);
    page.hiddenZoom = SheetImage(page.thumb.hiddenZoom, false);
    return page;
}

// Line width, colour and dash are set between save and restore, so a dashed box does not leave the
// next stroke dashed.
void StrokeBox(cairo_t* cr, const Box& box, double r, double g, double b, double width, bool dashed = false)
{
    Proof().cairo_save(cr);
    Proof().cairo_set_source_rgb(cr, r, g, b);
    Proof().cairo_set_line_width(cr, width);
    if (dashed) {
        const double dash[] = {2.0, 2.0};
        Proof().cairo_set_dash(cr, dash, 2, 0);
    }
    Proof().cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    Proof().cairo_stroke(cr);
    Proof().cairo_restore(cr);
}

// Cairo places text by its baseline, not its top, which is why callers add the font size to a
// box's y. Colour, size and face are whatever the context holds at the time.
void Text(cairo_t* cr, double x, double baseline, const std::string& text)
{
    Proof().cairo_move_to(cr, x, baseline);
    Proof().cairo_show_text(cr, text.c_str());
}

// Splits the notes at line breaks, strips leading spaces and drops blank lines: "a\n  b\n\n" gives
// "a" and "b".
std::vector<std::string> Lines(const std::vector<std::string>& notes)
{
    std::vector<std::string> lines;
    for (const std::string& note : notes) {
        std::size_t from = 0;
        while (from <= note.size()) {
            // With no further line break, find returns npos, which min turns into the end of the
            // note. The next start then lies past the end, and the loop stops.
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
        Proof().cairo_text_extents(cr, s.c_str(), &extents);
        return extents.x_advance;
    };
    std::vector<std::string> wrapped;
    for (std::string rest : lines) {
        while (advance(rest) > width) {
            // Tries ever longer fronts, ending only at code point boundaries, and stops at the
            // first that is too wide. If ten characters fit and the eleventh does not, cut is the
            // byte length of the first ten.
            std::size_t cut = 0; // the longest front of whole code points that fits
            for (std::size_t i = 1; i <= rest.size(); ++i)
                if (i == rest.size() || (static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) {
                    if (advance(rest.substr(0, i)) > width)
                        break;
                    cut = i;
                }
            // Not even one code point fits. Cutting nothing would repeat for ever, so the rest is
            // kept as one overlong line, which the callers pass to ElideMiddle.
            if (cut == 0)
                break;
            wrapped.push_back(rest.substr(0, cut));
            rest.erase(0, cut);
        }
        wrapped.push_back(std::move(rest));
    }
    return wrapped;
}

// Draws on a context it does not own. The label face must already be set on it, since the methods
// here choose only sizes and colours. It keeps references, so the document, layout and options
// must outlive it.
class SheetPainter {
public:
    SheetPainter(const CFoliotagDoc& doc, const ProofLayout& layout, const ProofOptions& options, cairo_t* cr)
        : m_doc(doc), m_layout(layout), m_options(options), m_cr(cr)
    {
    }

    // Call once at the start of each sheet. The sheet index counts from 0 and is shown from 1, so
    // sheet 0 of 3 reads "1 / 3".
    void Title(int sheet)
    {
        cairo_t* cr = m_cr;
        const Box box = m_layout.Title();
        Proof().cairo_set_source_rgb(cr, 0, 0, 0);
        Proof().cairo_set_font_size(cr, kTitleSize);
        std::string title = "校正紙";
        if (!m_options.title.empty())
            title += "　" + m_options.title;
        title += StringPrintf("　%d / %d", sheet + 1, m_layout.SheetCount());
        title += m_layout.GetBinding() == Binding::Right ? "　右綴じ" : "　左綴じ";
        if (m_options.after)
            title += "　出力フォルダ: " + m_doc.m_outputFolder;
        Text(cr, box.x, box.y + kTitleSize, ElideMiddle(cr, title, box.width));
    }

    // Draws from the bottom up: picture, border, trim marks, then notes or warnings over them, and
    // last the zoom column and the label. A faulty page shows its notes in place of the preflight
    // warnings.
    void Page(const ReadyPage& ready)
    {
        const PageThumb& thumb = ready.thumb;
        cairo_t* cr = m_cr;
        const PagePlace place = m_layout.Place(thumb.row);
        const PageRecord& page = *m_doc.m_pages[static_cast<std::size_t>(thumb.row)];
        const PageForecast forecast = ForecastPage(m_doc, thumb.row, WithPreflight::Yes);
        const PageRow& described = forecast.row;
        // Covers Rejected, Unreadable, Missing and Mismatch. An empty slot is not a fault and gets
        // a dashed grey frame instead of a red one.
        const bool fault = thumb.state != PageState::NoFile && thumb.state != PageState::Numbered;

        Box frame = place.page;
        if (!thumb.picture.Empty()) {
            // The picture as large as the frame allows, in its own proportions, against the
            // spine and at the top.
            const double scale = std::min(frame.width / thumb.picture.width, frame.height / thumb.picture.height);
            // In a frame of 200 by 280 points, a picture of 300 by 400 pixels is scaled by
            // min(0.667, 0.7) and becomes 200 by about 267 points.
            const double width = thumb.picture.width * scale, height = thumb.picture.height * scale;
            // From here on the frame is the picture's own rectangle, so border, marks, notes and
            // zoom box are measured from what is drawn. A left-hand page has its spine on the
            // right, hence the shift to the right edge.
            frame = {place.leftHand ? frame.Right() - width : frame.x, frame.y, width, height};
            DrawImage(cr, ready.picture, frame, CAIRO_FILTER_GOOD);
        }
        if (thumb.state == PageState::NoFile)
            StrokeBox(cr, frame, 0.6, 0.6, 0.6, 0.5, true);
        else if (fault)
            StrokeBox(cr, frame, 0.85, 0, 0, 1.0);
        else
            StrokeBox(cr, frame, 0.3, 0.3, 0.3, 0.4);

        if (thumb.state == PageState::NoFile && !page.m_comment.empty()) {
            Proof().cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
            Proof().cairo_set_font_size(cr, kTitleSize);
            const std::string text = ElideMiddle(cr, page.m_comment, frame.width - 4);
            cairo_text_extents_t extents;
            Proof().cairo_text_extents(cr, text.c_str(), &extents);
            Text(cr, frame.x + (frame.width - extents.x_advance) / 2, frame.y + frame.height / 2, text);
        }
        // The marks are scaled by the page's pixel width, so they need a known width as well as a
        // picture to lie on.
        if (!thumb.picture.Empty() && page.m_widthPixels > 0)
            TrimMarks(page, frame);
        if (fault)
            Notes(thumb, frame);
        else if (!thumb.picture.Empty())
            Warnings(forecast.preflight, frame);
        // The column has no width when zoom is off. The 6 points taken from it leave 3 on either
        // side of the enlarged region.
        if (place.zoom.width > 0) {
            std::optional<Box> shown;
            if (!ready.zoom.Empty())
                shown = Zoom(ready.zoom, thumb.zoomBox, frame, place, place.zoom.width - 6, {});
            // The hidden number is small: a third of the column's width, clear of the other.
            if (!ready.hiddenZoom.Empty())
                Zoom(ready.hiddenZoom, thumb.hiddenZoomBox, frame, place, (place.zoom.width - 6) / 3, shown);
        }
        Label(thumb, place, described, fault);
    }

private:
    // The trim (magenta) and the safe area inside it (dashed cyan) over the page's picture.
    void TrimMarks(const PageRecord& page, const Box& frame)
    {
        const auto trim = TrimOf(page, m_doc.m_numbering);
        if (!trim)
            return;
        // Points per source pixel. The picture keeps its proportions, so one factor serves both
        // directions: at 200 points for 4000 pixels, a trim starting at pixel 100 is drawn 5
        // points in.
        const double scale = frame.width / page.m_widthPixels;
        const auto box = [&](double inset) {
            return Box{frame.x + (static_cast<double>(trim->left) + inset) * scale,
                       frame.y + (static_cast<double>(trim->top) + inset) * scale,
                       (static_cast<double>(trim->width) - 2 * inset) * scale,
                       (static_cast<double>(trim->height) - 2 * inset) * scale};
        };
        StrokeBox(m_cr, box(0), 0.85, 0, 0.85, 0.6);
        // Millimetres to pixels through 25.4 mm per inch: 3 mm at 600 dpi is about 70.9 pixels.
        const double margin = m_doc.m_numbering.m_safeMargin / 25.4 * ImageDpi(page);
        // A margin that uses up half the shorter side or more leaves no area inside, and the box
        // would have a zero or negative size.
        if (margin > 0 && 2 * margin < static_cast<double>(std::min(trim->width, trim->height)))
            StrokeBox(m_cr, box(margin), 0, 0.6, 0.85, 0.5, true);
    }

    // The preflight's warnings at the foot of the picture, in amber.
    void Warnings(const std::vector<PreflightWarning>& warnings, const Box& frame)
    {
        if (warnings.empty())
            return;
        cairo_t* cr = m_cr;
        Proof().cairo_set_font_size(cr, kNoteSize);
        std::vector<std::string> lines;
        for (const PreflightWarning& warning : warnings)
            lines.push_back("注意: " + warning.text);
        const std::vector<std::string> wrapped = Wrapped(cr, lines, frame.width - 6);
        // Works up from the foot so that the last line sits 3 points above it. With three lines,
        // the first baseline is 16.2 points above the last.
        double baseline = frame.Bottom() - 3 - kNoteSize * 1.35 * static_cast<double>(wrapped.size() - 1);
        for (const std::string& line : wrapped) {
            if (baseline < frame.y + kNoteSize)
                continue;
            const std::string text = ElideMiddle(cr, line, frame.width - 6);
            cairo_text_extents_t extents;
            Proof().cairo_text_extents(cr, text.c_str(), &extents);
            Proof().cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
            Proof().cairo_rectangle(cr, frame.x + 2, baseline - kNoteSize, extents.x_advance + 2, kNoteSize * 1.3);
            Proof().cairo_fill(cr);
            Proof().cairo_set_source_rgb(cr, 0.9, 0.5, 0);
            Text(cr, frame.x + 3, baseline, text);
            baseline += kNoteSize * 1.35;
        }
    }

    void Notes(const PageThumb& thumb, const Box& frame)
    {
        cairo_t* cr = m_cr;
        Proof().cairo_set_font_size(cr, kNoteSize);
        std::vector<std::string> lines;
        if (thumb.picture.Empty() && thumb.state == PageState::Rejected)
            lines.push_back("ノンブルを入れられません");
        // Before the reasons, which a small frame may cut.
        if (thumb.ghostscriptMissing)
            lines.push_back(proof_messages::GhostscriptMissing());
        for (std::string& line : Lines(thumb.notes))
            lines.push_back(std::move(line));
        // Notes run down from the top, unlike the warnings, and stop at the foot of the frame.
        // What matters most must therefore come first in the list.
        double baseline = frame.y + 3 + kNoteSize;
        for (const std::string& line : Wrapped(cr, lines, frame.width - 6)) {
            if (baseline > frame.Bottom() - 2)
                break;
            const std::string text = ElideMiddle(cr, line, frame.width - 6);
            cairo_text_extents_t extents;
            Proof().cairo_text_extents(cr, text.c_str(), &extents);
            // A mostly opaque white strip behind the line keeps the red text readable over a dark
            // picture.
            Proof().cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
            Proof().cairo_rectangle(cr, frame.x + 2, baseline - kNoteSize, extents.x_advance + 2, kNoteSize * 1.3);
            Proof().cairo_fill(cr);
            Proof().cairo_set_source_rgb(cr, 0.85, 0, 0);
            Text(cr, frame.x + 3, baseline, text);
            baseline += kNoteSize * 1.35;
        }
    }

    // The region enlarged in the zoom column, level with where it is on the page, moved clear
    // of avoid; where it was drawn.
    Box Zoom(const SheetImage& zoom, const double (&zoomBox)[4], const Box& frame, const PagePlace& place, double room,
             const std::optional<Box>& avoid)
    {
        cairo_t* cr = m_cr;
        // The zoom box holds fractions of the page, so it scales directly with the drawn frame: a
        // left of 0.8 on a picture 200 points wide is marked 160 points in.
        const Box marked{frame.x + zoomBox[0] * frame.width, frame.y + zoomBox[1] * frame.height,
                         zoomBox[2] * frame.width, zoomBox[3] * frame.height};
        StrokeBox(cr, marked, 0.1, 0.3, 0.9, 0.4);
        double width = room, height = room * zoom.Height() / zoom.Width();
        // A tall region is fitted to the column's height instead of its width. This also keeps the
        // bounds of the clamp below in order, which std::clamp requires.
        if (height > place.zoom.height) {
            height = place.zoom.height;
            width = height * zoom.Width() / zoom.Height();
        }
        // The zoom column lies on the outer side, so the enlargement is put at the column's edge
        // next to the page: the right edge for a left-hand page, the left edge otherwise.
        const double x = place.leftHand ? place.zoom.Right() - 3 - width : place.zoom.x + 3;
        const double centre = marked.y + marked.height / 2;
        double y = std::clamp(centre - height / 2, place.zoom.y, place.zoom.Bottom() - height);
        // True when the two boxes would overlap or come within 3 points of each other. The place
        // above the other box is tried first, and the one below is taken only if there is no room
        // above.
        if (avoid && y < avoid->Bottom() + 3 && y + height > avoid->y - 3) {
            const bool above = avoid->y - 3 - height >= place.zoom.y;
            y = above ? avoid->y - 3 - height : std::min(avoid->Bottom() + 3, place.zoom.Bottom() - height);
        }
        const Box target{x, y, width, height};
        DrawImage(cr, zoom, target, CAIRO_FILTER_NEAREST);
        StrokeBox(cr, target, 0.1, 0.3, 0.9, 0.6);
        return target;
    }

    // Up to three lines with fixed baselines, at 6.5, 15.275 and 24.05 points below the top of the
    // label box. A missing file name leaves its line blank and does not move the third one up.
    void Label(const PageThumb& thumb, const PagePlace& place, const PageRow& described, bool fault)
    {
        cairo_t* cr = m_cr;
        const Box& box = place.label;
        Proof().cairo_set_font_size(cr, kLabelSize);
        const double line = kLabelSize * 1.35;
        std::string first = described.cells[1];
        // A copy that is not right is captioned by its verdict, not by what its picture lacks.
        if (thumb.verdict && *thumb.verdict != Verdict::Ok)
            first += "　" + VerdictLabel(*thumb.verdict);
        else if (thumb.state != PageState::NoFile)
            first += thumb.number.empty() ? "　ノンブルなし" : "　ノンブル " + thumb.number;
        Proof().cairo_set_source_rgb(cr, fault ? 0.85 : 0, 0, 0);
        Text(cr, box.x, box.y + kLabelSize, ElideMiddle(cr, first, box.width));
        Proof().cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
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
        // More threads than pages would have nothing to do, and a plan without pages starts none.
        const unsigned threads = std::min<unsigned>(jobs, static_cast<unsigned>(std::max(pageCount, 0)));
        // Bounds how many finished pages wait in memory. Four workers give a window of 10: while
        // page 0 has not been taken, no page past index 9 is started.
        m_window = static_cast<int>(threads) * 2 + 2;
        // One job still gets a worker of its own: the drawing runs beside it.
        if (threads == 0)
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
            // The destructor does not run when the constructor throws, but the started threads are
            // still joined as members. They must be told to stop first, or that join would not
            // end.
            Stop();
            throw;
        }
    }
    ~PagePipeline() { Stop(); }
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // The page, or false once the proof is stopped.
    bool Take(int row, ReadyPage& taken)
    {
        // Here the page is made directly, with the pipeline's own buffer. A stop during the render
        // still returns the page; WriteProof checks the stop again before it commits.
        if (m_workers.empty()) {
            if (m_request.stop.stop_requested())
                return false;
            taken = MakeReadyPage(m_doc, row, m_request, m_buffer);
            return true;
        }
        std::unique_lock lock(m_mutex);
        // A page made after the stop (a render the stop ended among them) is not the proof's.
        if (!m_changed.wait(lock, m_request.stop,
                            [&] { return m_results[static_cast<std::size_t>(row)].has_value(); }) ||
            m_request.stop.stop_requested())
            return false;
        // A worker's exception is raised only when its row comes up, so the pages before it are
        // drawn first. m_stop keeps the workers from starting further pages.
        if (m_failures[static_cast<std::size_t>(row)]) {
            m_stop = true;
            m_changed.notify_all();
            std::rethrow_exception(m_failures[static_cast<std::size_t>(row)]);
        }
        // Moving the page out and clearing its slot frees its pictures early. Raising m_taken
        // moves the window on by one, and the notify wakes workers waiting for that. Rows must be
        // taken in order, starting at 0.
        taken = std::move(*m_results[static_cast<std::size_t>(row)]);
        m_results[static_cast<std::size_t>(row)].reset();
        m_taken = row + 1;
        m_changed.notify_all();
        return true;
    }

private:
    void Stop()
    {
        {
            // The flag is set under the mutex, so a worker that has just tested its condition
            // cannot go to sleep and miss the wake-up.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }

    // The loop of each worker: claim the next row under the lock, make the page without it, and
    // store the result under it again. Pages may finish out of order, since each goes into the
    // slot of its own row.
    void Work()
    {
        std::vector<unsigned char> buffer;
        while (true) {
            int row = 0;
            {
                std::unique_lock lock(m_mutex);
                // Sleeps while the window is full. It also wakes when no rows are left or a stop
                // is asked, so that the thread can end.
                m_changed.wait(lock, m_request.stop,
                               [&] { return m_stop || m_next >= m_count || m_next < m_taken + m_window; });
                if (m_stop || m_next >= m_count || m_request.stop.stop_requested())
                    return;
                // Claimed while the lock is held, so no two workers make the same row.
                row = m_next++;
            }
            std::optional<ReadyPage> page;
            std::exception_ptr failure;
            try {
                page = MakeReadyPage(m_doc, row, m_request, buffer);
            } catch (...) {
                failure = std::current_exception();
                // Take waits for the slot to hold a value, so a failed row gets an empty page.
                // Without it, Take would wait for ever and never reach the stored exception.
                page.emplace();
            }
            std::lock_guard lock(m_mutex);
            m_results[static_cast<std::size_t>(row)] = std::move(page);
            m_failures[static_cast<std::size_t>(row)] = failure;
            m_changed.notify_all();
        }
    }

    const CFoliotagDoc& m_doc;
    int m_count;
    ThumbRequest m_request;
    std::vector<unsigned char> m_buffer;
    // One slot per row, filled by a worker and emptied by Take. This and the failures, m_next,
    // m_taken and m_stop are shared between threads and guarded by m_mutex.
    std::vector<std::optional<ReadyPage>> m_results;
    std::vector<std::exception_ptr> m_failures;
    std::mutex m_mutex;
    std::condition_variable_any m_changed; // also woken by a stop
    // m_next is the next row to claim, and m_taken the number of rows already handed over. Workers
    // keep m_next at or below m_taken + m_window.
    int m_next = 0, m_taken = 0, m_window = 1;
    bool m_stop = false;
    std::vector<std::jthread> m_workers; // last: joined before the rest goes
};

// What a stop leaves: the proof's name as it was.
CException Stopped(const std::string& pdfPath)
{
    return CException(pdfPath + ": the proof was stopped before it was complete; what was at that name is kept",
                      pdfPath, std::nullopt, ErrorKind::Cancelled)
        .WithText("校正紙の作成を中止しました。ファイルは書き出していません。\n ファイル＝" + pdfPath);
}

} // namespace

// Returns once the whole proof is at pdfPath, and throws on failure or stop. All drawing and the
// progress calls happen on the calling thread in row order; the workers only prepare pages.
void WriteProof(const CFoliotagDoc& doc, const std::string& pdfPath, const ProofOptions& options,
                const ProofProgress& progress)
{
    // A proof that cannot be drawn leaves no file behind.
    Proof();
    const int pageCount = static_cast<int>(std::min<std::uint32_t>(doc.m_pageCount, CFoliotagDoc::kMaxPages));
    const ProofLayout layout(options.paper, options.binding, options.spreadsPerSheet, options.zoomNumbers, pageCount);
    const Ghostscript ghostscript(options.ghostscript);
    ghostscript.RemoveAbandonedFolders();
    ThumbRequest request;
    const Box frame = layout.Place(0).page;
    // Points to pixels at 72 points per inch: a frame 200 points wide allows 416 pixels. At least
    // one pixel is kept, however small the frame.
    request.maxWidth = std::max(1, static_cast<int>(frame.width * kPictureDpi / 72.0));
    request.maxHeight = std::max(1, static_cast<int>(frame.height * kPictureDpi / 72.0));
    request.zoom = options.zoomNumbers;
    request.after = options.after;
    // One not found is asked all the same, so that the pages it should draw say it is missing.
    request.ghostscript = &ghostscript;
    // One budget for the whole proof, shared by all workers through the request. It is declared
    // outside the try block, so it outlives the pipeline that uses it.
    RenderBudget budget(options.renderBudgetSeconds);
    request.renderBudget = &budget;
    request.stop = options.stop;

    // Declared before the surface and outside the try block, because destroying the surface may
    // still write to this file, even after an error.
    PdfFile file(pdfPath);
    cairo_surface_t* surface =
        Proof().cairo_pdf_surface_create_for_stream(&PdfFile::Write, &file, layout.SheetWidth(), layout.SheetHeight());
    Proof().cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                           options.title.empty() ? "校正紙" : ("校正紙 " + options.title).c_str());
    Proof().cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Foliotag");
    cairo_t* cr = Proof().cairo_create(surface);
    cairo_font_face_t* face = nullptr;
    // Sets each pointer to null after releasing it, so the second call, from the catch block after
    // a late failure, does nothing.
    auto release = [&] {
        if (cr)
            Proof().cairo_destroy(cr);
        if (face)
            Proof().cairo_font_face_destroy(face);
        if (surface)
            Proof().cairo_surface_destroy(surface);
        cr = nullptr;
        face = nullptr;
        surface = nullptr;
    };
    try {
        face = LabelFace();
        Proof().cairo_set_font_face(cr, face);
        SheetPainter painter(doc, layout, options, cr);
        // Lives inside the try block, so on an exception its workers are stopped and joined before
        // the handler runs. At least one job is asked for, even if the options say 0.
        PagePipeline pipeline(doc, pageCount, request, std::max(options.jobs, 1u));
        int sheet = -1;
        for (int row = 0; row < pageCount; ++row) {
            ReadyPage page;
            if (!pipeline.Take(row, page))
                throw Stopped(pdfPath);
            // Consecutive rows share a sheet until the layout moves on. The finished sheet is then
            // emitted and the new one titled; the starting value of -1 prevents a blank sheet
            // before the first.
            const int on = layout.Place(row).sheet;
            if (on != sheet) {
                if (sheet >= 0)
                    Proof().cairo_show_page(cr);
                sheet = on;
                painter.Title(sheet);
            }
            painter.Page(page);
            if (progress)
                progress(row, pageCount, page.thumb);
        }
        // The loop emits a sheet only when the next one begins, so the last is still open here.
        if (sheet >= 0)
            Proof().cairo_show_page(cr);
        // Errors stay in the context and the surface, so one check at the end covers all the
        // drawing. The context's status is read first, and the surface's only after finishing,
        // which writes the rest of the PDF.
        cairo_status_t status = Proof().cairo_status(cr);
        Proof().cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS)
            status = Proof().cairo_surface_status(surface);
        release();
        // Catches a stop that came after the last page was taken, or during a page made without
        // workers.
        if (options.stop.stop_requested())
            throw Stopped(pdfPath);
        // Tested before cairo's status, which would only say that a write failed, whereas this
        // gives the system's reason.
        if (file.Error() != 0)
            Fail(pdfPath, "writing the proof failed", file.Error());
        if (status != CAIRO_STATUS_SUCCESS)
            throw CException::System(pdfPath, std::string("drawing the proof failed: ") +
                                                  Proof().cairo_status_to_string(status));
        file.Commit();
    } catch (...) {
        release();
        throw;
    }
}
