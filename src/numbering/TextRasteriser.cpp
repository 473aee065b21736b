// SPDX-License-Identifier: MIT
#include "numbering/TextRasteriser.h"

#include "framework/PerThread.h"
#include "framework/UniqueFd.h"
#include "numbering/FontLibraries.h"
#include "numbering/FreeTypeMemory.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <numbers>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tuple>

namespace {

// A glyph or a line of text larger than these is refused as too large to draw, before any
// memory is spent on it.
constexpr unsigned long long kMaxGlyphPixels = 1ull << 26;
// Coverage takes one byte a pixel, so this is a limit on the box's area as well: 16384 by 16384
// pixels just fits.
constexpr std::size_t kMaxCoverageBytes = std::size_t{1} << 28;
// The size GDI falls back to for a height of 0: 12 points on a 96-dpi screen.
constexpr int kDefaultEmPixels = 16;

// Callers report failures as errno values, so FreeType's codes are folded into that set here. A
// code without its own case becomes EINVAL.
int ErrnoFromFreeType(FT_Error error)
{
    switch (error) {
    case FT_Err_Ok:
        return 0;
    case FT_Err_Out_Of_Memory:
    // An overflowing raster pool or an oversized array is a shortage of room, so both count as
    // lack of memory and not as a bad font.
    case FT_Err_Raster_Overflow:
    case FT_Err_Array_Too_Large:
        return ENOMEM;
    case FT_Err_Cannot_Open_Resource:
        return ENOENT;
    case FT_Err_Invalid_Library_Handle: // FreeType itself could not be loaded
        return ELIBACC;
    default:
        return EINVAL;
    }
}

// A font file's bytes, mapped once for every thread's faces: fifteen workers do not map a
// CJK font fifteen times. opened: a face was made of it, so the file is a font FreeType reads.
struct FontFile {
    // Points into the read-only mapping, which MappedFontFile does not unmap once the entry is
    // stored, so faces on any thread may go on reading it.
    const FT_Byte* bytes = nullptr;
    FT_Long size = 0;
    // Read and written under FontFilesMutex, because several threads may open faces of the same
    // file.
    bool opened = false;
};

// Guards the table of mapped files and each entry's opened flag. Being a local static, it is
// constructed on first use, whichever thread comes first.
std::mutex& FontFilesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The mapped file, kept for the process (a run uses a face or two); nullptr with an errno value.
FontFile* MappedFontFile(const std::string& path, int& error)
{
    static std::map<std::string, FontFile> files;
    // Held through the lookup, the mapping and the insertion, so two threads asking for the same
    // new font cannot both map it.
    std::lock_guard lock(FontFilesMutex());
    if (const auto it = files.find(path); it != files.end())
        return &it->second;
    // The descriptor is needed just until mmap returns: a mapping stays valid after its file is
    // closed.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    // An empty file cannot be mapped, and FreeType takes the size as an FT_Long, so a size outside
    // 1 to that type's maximum is refused before the cast.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > std::numeric_limits<FT_Long>::max()) {
        error = EINVAL;
        return nullptr;
    }
    void* bytes = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    if (bytes == MAP_FAILED) {
        error = errno;
        return nullptr;
    }
    try {
        // Map nodes do not move when others are added and no entry is erased, so the returned
        // pointer stays good after the lock is dropped. If the insertion throws, nothing owns the
        // mapping yet and the handler has to unmap it.
        return &files.emplace(path, FontFile{static_cast<const FT_Byte*>(bytes), static_cast<FT_Long>(st.st_size)})
                    .first->second;
    } catch (const std::bad_alloc&) {
        ::munmap(bytes, static_cast<std::size_t>(st.st_size));
        error = ENOMEM;
        return nullptr;
    }
}

// FreeType objects are not shared between threads: each thread keeps its own library and the
// faces it has opened, released when the thread ends.
struct ThreadFaces {
    // Before the library, which it outlives.
    FreeTypeMemory memory;
    // Null until Start succeeds, which the destructor relies on to know whether there is a library
    // to release.
    FT_Library library = nullptr;
    FT_Error initError = 0;
    // Keyed by file and face index, since one font collection holds several faces. The map owns
    // the faces; each font opened on one of them just borrows it.
    std::map<std::pair<std::string, int>, FT_Face> faces;
    // The fonts Shared opened, released before the faces they use.
    std::vector<std::pair<LogFont, std::unique_ptr<TextFont>>> fonts;

    // A failed start is recorded instead of thrown, so that Get can report it and try again.
    ThreadFaces() { initError = Start(); }
    ~ThreadFaces();
    ThreadFaces(const ThreadFaces&) = delete;
    ThreadFaces& operator=(const ThreadFaces&) = delete;

    // Gives this thread's face for a file and index, opening it on first request. On failure it
    // returns nullptr and sets error; on success error is not meaningful. The caller must not
    // release the face.
    FT_Face Get(const std::string& file, int index, int& error)
    {
        // A library that could not start (out of memory) is tried again: the shortage may
        // have passed, and this thread may live as long as the program.
        if (initError != 0)
            initError = Start();
        if (initError != 0) {
            error = ErrnoFromFreeType(initError);
            return nullptr;
        }
        const auto key = std::make_pair(file, index);
        if (const auto it = faces.find(key); it != faces.end())
            return it->second;
        FontFile* mapped = MappedFontFile(file, error);
        if (mapped == nullptr)
            return nullptr;
        if (!memory.Ensure(kFreeTypeWorkBytes)) {
            error = ENOMEM;
            return nullptr;
        }
        FT_Face face = nullptr;
        // FreeType reads the font straight from the mapped bytes without copying them, which is
        // why the mapping has to outlive the face.
        if (const FT_Error e = Fonts().FT_New_Memory_Face(library, mapped->bytes, mapped->size, index, &face)) {
            // Short of memory FreeType gives other errors too (an unknown format): a file
            // whose face opened before fails for want of memory.
            std::lock_guard lock(FontFilesMutex());
            error = mapped->opened ? ENOMEM : ErrnoFromFreeType(e);
            return nullptr;
        }
        try {
            // The destructor releases the faces it finds in the map, so one that could not be
            // stored has to be released in the handler.
            faces.emplace(key, face);
        } catch (const std::bad_alloc&) {
            Fonts().FT_Done_Face(face);
            error = ENOMEM;
            return nullptr;
        }
        std::lock_guard lock(FontFilesMutex());
        mapped->opened = true;
        return face;
    }

    // FT_Init_FreeType's library, on this thread's memory.
    FT_Error Start()
    {
        if (!memory.Ensure(kFreeTypeWorkBytes))
            return FT_Err_Out_Of_Memory;
        // Without the FreeType library there is no function table to call through; the code
        // returned here reaches the caller as ELIBACC.
        if (FontsIfLoaded() == nullptr)
            return FT_Err_Invalid_Library_Handle;
        if (const FT_Error e = Fonts().FT_New_Library(memory.Memory(), &library)) {
            // Keeps a failed start from leaving a handle behind that the destructor would try to
            // release.
            library = nullptr;
            return e;
        }
        // FT_New_Library gives a bare library. Without the default modules it has no font drivers
        // or renderers, and opening a face would fail.
        Fonts().FT_Add_Default_Modules(library);
        Fonts().FT_Set_Default_Properties(library);
        return FT_Err_Ok;
    }
};

// The calling thread's faces; nullptr when they cannot be made (out of memory).
ThreadFaces* Faces()
{
    return PerThreadOrNull<ThreadFaces>();
}

struct Point {
    double x, y;
};

// Decodes UTF-8; a byte that does not start a valid sequence stands for U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view text)
{
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the length; 0 marks a byte that cannot lead. For C3 A9, C3
        // >> 5 is 6, so the length is 2, cp starts as 3, and the next byte makes it (3 << 6) |
        // 0x29 = E9.
        int length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        char32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        // A sequence cut off by the end of the text is rejected here, before the loop could read
        // past it.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!valid) {
            out.push_back(0xFFFD);
            // Moves on by one byte and not by the announced length, so the bytes after a bad lead
            // are decoded for themselves: C3 41 gives U+FFFD and then A.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

struct GlyphBits {
    int left, top, width, height; // y down, relative to the reference point
    // One byte a pixel, 1 for covered and 0 for not, rows from the top without padding.
    std::vector<std::uint8_t> covered;
};

// A band along the baseline (underline, strike-out): v0 <= v < v1 pixels above the baseline,
// 0 <= u < length along it.
struct Band {
    double v0, v1;
};

// Cuts the coverage down to the rows and columns that hold a covered pixel.
void Trim(TextCoverage& coverage)
{
    // The box starts inside out, so the first covered pixel sets all four sides, and x1 still
    // being -1 after the scan means that no pixel was covered.
    int x0 = coverage.width, y0 = coverage.height, x1 = -1, y1 = -1;
    for (int y = 0; y < coverage.height; ++y)
        for (int x = 0; x < coverage.width; ++x)
            if (coverage.At(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) {
        coverage = TextCoverage{};
        return;
    }
    // The box is tight already, so the copy is spared.
    if (x0 == 0 && y0 == 0 && x1 == coverage.width - 1 && y1 == coverage.height - 1)
        return;
    TextCoverage trimmed;
    // The origin moves by what was cut off, so each pixel keeps its place relative to the
    // reference point: with left 3 and two empty columns, left becomes 5.
    trimmed.left = coverage.left + x0;
    trimmed.top = coverage.top + y0;
    trimmed.width = x1 - x0 + 1;
    trimmed.height = y1 - y0 + 1;
    trimmed.covered.resize(static_cast<std::size_t>(trimmed.width) * static_cast<std::size_t>(trimmed.height));
    for (int y = 0; y < trimmed.height; ++y)
        std::copy_n(coverage.covered.begin() + static_cast<std::ptrdiff_t>((y0 + y) * coverage.width + x0),
                    trimmed.width, trimmed.covered.begin() + static_cast<std::ptrdiff_t>(y * trimmed.width));
    coverage = std::move(trimmed);
}

} // namespace

// What an open font keeps: a size of its own on a face shared within the thread, metrics in whole
// pixels, the turn and slant, the line bands and the glyphs drawn so far. It depends on the
// thread's ThreadFaces and must not outlive it.
struct TextFont::Impl {
    FontChoice choice;
    LogFont font;
    // Borrowed from ThreadFaces. Fonts of different heights may share it, so size has to be
    // activated before the face is used for this font.
    FT_Face face = nullptr;
    // Owned by this object, and still null when Size failed before creating it.
    FT_Size size = nullptr;
    FreeTypeMemory* memory = nullptr;
    // The largest bitmap a glyph of this size can be drawn into, from the font's box.
    std::size_t bitmapBytes = 0;
    int ascent = 0;
    int descent = 0;
    double cosine = 1.0, sine = 0.0;
    // 16.16 fixed point, where 0x10000 is 1: the identity until Size works out the real matrix.
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};
    bool transformed = false;
    Band underline{0, 0};
    Band strikeOut{0, 0};

    ~Impl()
    {
        if (size != nullptr)
            Fonts().FT_Done_Size(size);
    }

    // Glyphs drawn before, by character and the pen's position within its pixel: a glyph
    // drawn a whole number of pixels away is the same pixels moved.
    struct Drawn {
        GlyphBits bits;
        FT_Vector advance;
        // The covered pixels' box in bits (x1 < x0 for none), found once it is asked for.
        mutable bool inkKnown = false;
        mutable int inkX0 = 0, inkY0 = 0, inkX1 = -1, inkY1 = -1;
    };
    // Mutable because drawing is const for callers. The cache has no lock of its own, as a font is
    // used on the thread whose face it borrows.
    mutable std::map<std::tuple<char32_t, int, int>, Drawn> drawn;

    bool Size(int& error);
    std::size_t BitmapBytes() const;
    bool LoadGlyph(char32_t c, FT_Vector pen, GlyphBits& bits, FT_Vector& advance, int& error) const;
    const Drawn* Glyph(char32_t c, FT_Vector pen, int& error) const;
};

ThreadFaces::~ThreadFaces()
{
    // FT_Done_Face also frees the sizes made on that face. The fonts therefore go first, so that
    // each one's FT_Done_Size still finds its size alive.
    fonts.clear();
    for (auto& entry : faces)
        Fonts().FT_Done_Face(entry.second);
    if (library != nullptr)
        Fonts().FT_Done_Library(library);
}

// Gives the glyph from the cache, or draws it with the pen's fraction of a pixel alone. Callers
// add the whole pixels, pen >> 6, themselves, which lets one drawing serve every position with the
// same fraction.
const TextFont::Impl::Drawn* TextFont::Impl::Glyph(char32_t c, FT_Vector pen, int& error) const
{
    constexpr std::size_t kMaxDrawn = 512;
    // Pen positions are in 64ths of a pixel. The mask also suits negative ones: -10 gives 54, and
    // -10 >> 6 gives -1, which together are -64 + 54 = -10.
    const FT_Vector within{pen.x & 63, pen.y & 63};
    const auto key = std::make_tuple(c, static_cast<int>(within.x), static_cast<int>(within.y));
    if (const auto it = drawn.find(key); it != drawn.end())
        return &it->second;
    Drawn glyph{};
    if (!memory->Ensure(kFreeTypeWorkBytes + bitmapBytes)) {
        error = ENOMEM;
        return nullptr;
    }
    // A glyph that fails is not cached, so a later request tries it again.
    if (!LoadGlyph(c, within, glyph.bits, glyph.advance, error))
        return nullptr;
    if (drawn.size() >= kMaxDrawn)
        drawn.clear();
    return &drawn.emplace(key, std::move(glyph)).first->second;
}

namespace {

FT_Fixed Fixed(double value)
{
    // FreeType's 16.16 fixed point, rounded to nearest: 0.5 becomes 32768.
    return static_cast<FT_Fixed>(std::lround(value * 65536.0));
}

Band BandOf(double position, double thickness, bool positionIsCentre)
{
    const double rows = std::max(1.0, std::round(thickness));
    const double v0 = positionIsCentre ? std::round(position - thickness / 2) : std::round(position) - rows;
    return {v0, v0 + rows};
}

} // namespace

// Turns the requested height and width into a FreeType size, then derives from it the metrics, the
// bands, the matrix and the bitmap estimate. The order matters: the metrics are valid once the
// size is set, and BitmapBytes reads both them and the matrix.
bool TextFont::Impl::Size(int& error)
{
    if (!memory->Ensure(kFreeTypeWorkBytes)) {
        error = ENOMEM;
        return false;
    }
    if (const FT_Error e = Fonts().FT_New_Size(face, &size)) {
        error = ErrnoFromFreeType(e);
        return false;
    }
    // FreeType's sizing calls act on the face's active size. Without this the request below would
    // resize whatever size was active before.
    Fonts().FT_Activate_Size(size);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(Fonts().FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF. Without usable Windows metrics the
    // face's own ascender and descender are used.
    const bool winMetrics = os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0;
    // Bitmap fonts may give no units per em; the fallback keeps the divisions and ratios below
    // defined.
    const double unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;

    double em = kDefaultEmPixels;
    if (font.lfHeight < 0) {
        em = -static_cast<double>(font.lfHeight);
    } else if (font.lfHeight > 0) {
        // A positive height asks for the line height, ascent plus descent.
        const double cell = winMetrics ? os2->usWinAscent + os2->usWinDescent : face->ascender - face->descender;
        // With 2048 units per em and a cell of 2400 units, a line height of 20 gives an em of 20 *
        // 2048 / 2400 = 17.07, rounded to 17.
        em = cell > 0 ? std::round(font.lfHeight * unitsPerEm / cell) : font.lfHeight;
    }
    em = std::max(1.0, em);
    double emWidth = em;
    // A requested width is the average character's, so it is scaled up to an em width: 10 pixels
    // with an average of 1024 units in 2048 gives 20. Otherwise the width follows the height and
    // the glyphs keep their proportions.
    if (font.lfWidth > 0 && os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
        emWidth = std::max(1.0, std::round(font.lfWidth * unitsPerEm / os2->xAvgCharWidth));
    // FreeType holds pixels per em in 16 bits, so a larger size is refused as too large to draw.
    if (em > 0xFFFF || emWidth > 0xFFFF) {
        error = ENOMEM;
        return false;
    }
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    // The request is in 64ths of a pixel, hence the factor.
    request.width = static_cast<FT_Long>(emWidth) * 64;
    request.height = static_cast<FT_Long>(em) * 64;
    if (FT_IS_SCALABLE(face)) {
        if (const FT_Error e = Fonts().FT_Request_Size(face, &request)) {
            error = ErrnoFromFreeType(e);
            return false;
        }
    } else if (face->num_fixed_sizes > 0) {
        // A bitmap font: the strike nearest the requested height.
        int best = 0;
        // The comparison is strict, so of two strikes equally near the earlier one is kept.
        for (int i = 1; i < face->num_fixed_sizes; ++i)
            if (std::abs(face->available_sizes[i].height - em) < std::abs(face->available_sizes[best].height - em))
                best = i;
        if (const FT_Error e = Fonts().FT_Select_Size(face, best)) {
            error = ErrnoFromFreeType(e);
            return false;
        }
    }

    const FT_Size_Metrics& metrics = face->size->metrics;
    if (FT_IS_SCALABLE(face) && winMetrics) {
        // MulFix gives 64ths of a pixel, and adding 32 before the shift rounds to nearest. An
        // ascent of 1900 units at 16 pixels per 2048 units gives 950, and (950 + 32) >> 6 = 15.
        ascent = static_cast<int>((Fonts().FT_MulFix(os2->usWinAscent, metrics.y_scale) + 32) >> 6);
        descent = static_cast<int>((Fonts().FT_MulFix(os2->usWinDescent, metrics.y_scale) + 32) >> 6);
    } else {
        // Here the metrics are rounded up, so that the line is not shorter than the font asks for.
        // The descender is negative below the baseline, hence the sign.
        ascent = static_cast<int>((metrics.ascender + 63) >> 6);
        descent = static_cast<int>((-metrics.descender + 63) >> 6);
    }

    // y_scale leads from font units to 64ths of a pixel in 16.16, so both factors are divided out.
    // A bitmap font has no such scale and takes the fallbacks below.
    const double pixelsPerUnit = FT_IS_SCALABLE(face) ? static_cast<double>(metrics.y_scale) / 65536.0 / 64.0 : 0.0;
    double underlineThickness = std::max(1.0, face->underline_thickness * pixelsPerUnit);
    double underlinePosition = face->underline_position * pixelsPerUnit;
    // A font without underline data gets a line a fourteenth of the em thick, halfway into the
    // descent. The position is negative because v counts upwards from the baseline.
    if (!FT_IS_SCALABLE(face) || face->underline_thickness <= 0) {
        underlineThickness = std::max(1.0, em / 14.0);
        underlinePosition = -std::max(1.0, descent / 2.0);
    }
    underline = BandOf(underlinePosition, underlineThickness, true);
    // The OS/2 strike-out position is the line's top edge, unlike the underline's centre. The
    // fallback centres the line at three tenths of the ascent, so it adds half the thickness to
    // get a top edge.
    if (FT_IS_SCALABLE(face) && os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutSize > 0)
        strikeOut = BandOf(os2->yStrikeoutPosition * pixelsPerUnit, os2->yStrikeoutSize * pixelsPerUnit, false);
    else
        strikeOut = BandOf(ascent * 0.3 + underlineThickness / 2, underlineThickness, false);

    const double angle = font.lfEscapement / 10.0 * std::numbers::pi / 180.0;
    cosine = std::cos(angle);
    sine = std::sin(angle);
    // For whole turns the exact values replace the computed ones: the sine of a full turn in
    // floating point is a tiny number and not 0, which would tilt the line tests slightly.
    if (font.lfEscapement % 3600 == 0) {
        cosine = 1.0;
        sine = 0.0;
    }
    // Rotation after the synthetic slant, both in FreeType's y-up space.
    const double* s = choice.matrix;
    const double xx = cosine * s[0] - sine * s[2], xy = cosine * s[1] - sine * s[3];
    const double yx = sine * s[0] + cosine * s[2], yy = sine * s[1] + cosine * s[3];
    matrix = {Fixed(xx), Fixed(xy), Fixed(yx), Fixed(yy)};
    // Compared after rounding to fixed point, so a turn too small to show counts as none.
    // Untransformed text may still use the font's embedded bitmaps; LoadGlyph rules them out
    // otherwise.
    transformed = matrix.xx != 0x10000 || matrix.xy != 0 || matrix.yx != 0 || matrix.yy != 0x10000;
    bitmapBytes = BitmapBytes();
    return true;
}

// Estimates the largest glyph's bitmap so that Glyph can reserve memory ahead of drawing. It is a
// sizing hint, not a limit: LoadGlyph checks the real glyph's size itself.
std::size_t TextFont::Impl::BitmapBytes() const
{
    const FT_Size_Metrics& metrics = face->size->metrics;
    double width = 0, height = 0;
    int bytesPerPixel = 1;
    if (FT_IS_SCALABLE(face)) {
        // The font's box at this size, turned and slanted, and widened by emboldening.
        const double sx = static_cast<double>(metrics.x_scale) / 65536.0 / 64.0;
        const double sy = static_cast<double>(metrics.y_scale) / 65536.0 / 64.0;
        auto real = [](FT_Pos value) { return static_cast<double>(value); };
        const double xs[2] = {real(face->bbox.xMin) * sx, real(face->bbox.xMax) * sx};
        const double ys[2] = {real(face->bbox.yMin) * sy, real(face->bbox.yMax) * sy};
        const double m[4] = {real(matrix.xx) / 65536.0, real(matrix.xy) / 65536.0, real(matrix.yx) / 65536.0,
                             real(matrix.yy) / 65536.0};
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        bool first = true;
        for (double x : xs)
            for (double y : ys) {
                // Turning or slanting a box puts its extremes at its corners, so transforming the
                // four corners is enough to find the new box.
                const double tx = m[0] * x + m[1] * y, ty = m[2] * x + m[3] * y;
                x0 = first ? tx : std::min(x0, tx);
                x1 = first ? tx : std::max(x1, tx);
                y0 = first ? ty : std::min(y0, ty);
                y1 = first ? ty : std::max(y1, ty);
                first = false;
            }
        const double bold = choice.embolden ? metrics.y_ppem / 12.0 : 0.0;
        width = x1 - x0 + bold;
        height = y1 - y0 + bold;
    } else {
        // A strike's glyph may be grey or in colour.
        width = metrics.x_ppem * 2.0;
        height = metrics.y_ppem * 2.0;
        bytesPerPixel = 4;
    }
    // A mono row is a bit a pixel, padded to whole bytes. What a larger glyph's bitmap needs
    // beyond this is left to the heap, whose refusal FreeType reports.
    const double rows = std::ceil(height) + 2;
    // For an outline box of 40 by 50 pixels this is (40 + 16) / 8 * 52 = 364 bytes.
    const double bytes =
        bytesPerPixel == 1 ? (std::ceil(width) + 16) / 8.0 * rows : (std::ceil(width) + 2) * rows * bytesPerPixel;
    // Capped at the bytes a one-bit bitmap of kMaxGlyphPixels takes, 8 MiB, so an odd font box
    // cannot demand an absurd reservation.
    return static_cast<std::size_t>(std::min(bytes, static_cast<double>(kMaxGlyphPixels / 8)));
}

// Loads, emboldens and renders one character, then unpacks it to a byte a pixel. It changes the
// face's transform and glyph slot, so the result is copied out before the next glyph overwrites
// it.
bool TextFont::Impl::LoadGlyph(char32_t c, FT_Vector pen, GlyphBits& bits, FT_Vector& advance, int& error) const
{
    // FreeType applies the matrix first and then the pen offset, so the fraction of a pixel is not
    // itself turned.
    Fonts().FT_Set_Transform(face, transformed ? const_cast<FT_Matrix*>(&matrix) : nullptr, &pen);
    // A character the font lacks gives index 0, so the font's missing-glyph shape is drawn and no
    // error arises.
    const FT_UInt index = Fonts().FT_Get_Char_Index(face, c);
    FT_Int32 flags = FT_LOAD_TARGET_MONO;
    // An embedded bitmap cannot be turned or slanted, so the outline is demanded.
    if (transformed)
        flags |= FT_LOAD_NO_BITMAP;
    if (const FT_Error e = Fonts().FT_Load_Glyph(face, index, flags)) {
        error = ErrnoFromFreeType(e);
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    // Done before the box is measured and the advance is read, since emboldening widens both.
    if (choice.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        Fonts().FT_GlyphSlot_Embolden(slot);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        Fonts().FT_Outline_Get_CBox(&slot->outline, &box);
        const auto w = static_cast<unsigned long long>((box.xMax - box.xMin) / 64 + 2);
        const auto h = static_cast<unsigned long long>((box.yMax - box.yMin) / 64 + 2);
        // Checked before rendering, when the bitmap would be allocated. Dividing avoids overflow
        // in w * h, and w is at least 2, so the division is defined: a width of 10000 allows 6710
        // rows.
        if (w > kMaxGlyphPixels || h > kMaxGlyphPixels / w) {
            error = ENOMEM;
            return false;
        }
    }
    // A glyph from a bitmap strike arrives ready drawn and needs no rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
        if (const FT_Error e = Fonts().FT_Render_Glyph(slot, FT_RENDER_MODE_MONO)) {
            error = ErrnoFromFreeType(e);
            return false;
        }
    }
    // FreeType has already put the advance through the matrix, so adding it to the pen moves along
    // the turned baseline. The pen offset is not part of it.
    advance = slot->advance;
    const FT_Bitmap& bitmap = slot->bitmap;
    bits.left = slot->bitmap_left;
    // FreeType counts the top upwards from the baseline; the sign turns it into the y-down
    // coordinates of GlyphBits.
    bits.top = -slot->bitmap_top;
    bits.width = static_cast<int>(bitmap.width);
    bits.height = static_cast<int>(bitmap.rows);
    bits.covered.assign(static_cast<std::size_t>(bits.width) * static_cast<std::size_t>(bits.height), 0);
    const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int y = 0; y < bits.height; ++y) {
        // A negative pitch means the bottom row is stored first, so the top row is then the last
        // one in the buffer.
        const unsigned char* row =
            bitmap.buffer + static_cast<std::ptrdiff_t>(bitmap.pitch < 0 ? bits.height - 1 - y : y) * pitch;
        for (int x = 0; x < bits.width; ++x) {
            bool on = false;
            switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x80 >> 2 =
                // 0x20.
                on = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
                break;
            case FT_PIXEL_MODE_GRAY:
                on = row[x] >= 128;
                break;
            case FT_PIXEL_MODE_BGRA:
                // A colour glyph counts by its opacity, the fourth byte of each pixel, whatever
                // its colour.
                on = row[4 * x + 3] >= 128;
                break;
            default:
                error = EINVAL;
                return false;
            }
            bits.covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(bits.width) +
                         static_cast<std::size_t>(x)] = on ? 1 : 0;
        }
    }
    return true;
}

TextFont::TextFont(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
TextFont::~TextFont() = default;

std::unique_ptr<TextFont> TextFont::Open(const LogFont& font, int& error)
{
    // Set beforehand so that a failed lookup has a reason even if no other is given.
    error = ENOENT;
    const auto choice = ResolveFont(font, &error);
    if (!choice)
        return nullptr;
    return Open(*choice, font, error);
}

// Opens the font on the calling thread's face and memory, so it has to be used on that thread and
// released before the thread ends. When Size fails, the half-built Impl releases its own size; the
// face stays with ThreadFaces for later use.
std::unique_ptr<TextFont> TextFont::Open(const FontChoice& choice, const LogFont& font, int& error)
{
    try {
        ThreadFaces* faces = Faces();
        if (faces == nullptr) {
            error = ENOMEM;
            return nullptr;
        }
        auto impl = std::make_unique<Impl>();
        impl->choice = choice;
        impl->font = font;
        impl->memory = &faces->memory;
        impl->face = faces->Get(choice.file, choice.index, error);
        if (impl->face == nullptr || !impl->Size(error))
            return nullptr;
        return std::unique_ptr<TextFont>(new TextFont(std::move(impl)));
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        return nullptr;
    }
}

// Gives this thread's cached font for an equal LogFont, opening it when there is none. The cache
// keeps ownership. When full it drops the font added first, however recently used, so a returned
// pointer lasts until the eighth new font after it is opened.
const TextFont* TextFont::Shared(const LogFont& font, int& error)
{
    constexpr std::size_t kMaxFonts = 8;
    ThreadFaces* faces = Faces();
    if (faces == nullptr) {
        error = ENOMEM;
        return nullptr;
    }
    auto& fonts = faces->fonts;
    for (const auto& entry : fonts)
        if (entry.first == font)
            return entry.second.get();
    auto opened = Open(font, error);
    if (!opened)
        return nullptr;
    try {
        if (fonts.size() >= kMaxFonts)
            fonts.erase(fonts.begin());
        fonts.emplace_back(font, std::move(opened));
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        return nullptr;
    }
    return fonts.back().second.get();
}

int TextFont::Ascent() const
{
    return m_impl->ascent;
}
int TextFont::Descent() const
{
    return m_impl->descent;
}
const FontChoice& TextFont::Choice() const
{
    return m_impl->choice;
}

// Measures the covered pixels without building the coverage: the result has the box Render would
// give, but no pixels. It goes through the same glyphs and pen steps as Render, and the two must
// stay in step or measured text would be drawn elsewhere.
bool TextFont::InkBox(std::string_view utf8, TextCoverage& box, int& error) const
{
    const Impl& f = *m_impl;
    box = TextCoverage{};
    // Lines and turned text are drawn to be measured.
    if (f.font.lfUnderline != 0 || f.font.lfStrikeOut != 0 || f.font.lfEscapement % 3600 != 0) {
        if (!Render(utf8, box, error))
            return false;
        box.covered.clear();
        return true;
    }
    // Another font on this thread may have left its own size active on the shared face.
    Fonts().FT_Activate_Size(f.size);
    const Point origin{f.ascent * f.sine, -f.ascent * f.cosine}; // y up, as Render starts
    FT_Vector pen{static_cast<FT_Pos>(std::lround(origin.x * 64)), static_cast<FT_Pos>(std::lround(origin.y * 64))};
    long long x0 = std::numeric_limits<long long>::max(), y0 = x0;
    long long x1 = std::numeric_limits<long long>::min(), y1 = x1;
    for (char32_t c : DecodeUtf8(utf8)) {
        const Impl::Drawn* glyph = f.Glyph(c, pen, error);
        if (glyph == nullptr) {
            // Leaves the shared face untransformed on this way out as well.
            Fonts().FT_Set_Transform(f.face, nullptr, nullptr);
            return false;
        }
        const GlyphBits& bits = glyph->bits;
        // A glyph's bitmap may have empty margins, so its covered box is found by a scan, once,
        // and kept with the cached glyph for later texts.
        if (!glyph->inkKnown) {
            int gx0 = bits.width, gy0 = bits.height, gx1 = -1, gy1 = -1;
            for (int y = 0; y < bits.height; ++y)
                for (int x = 0; x < bits.width; ++x)
                    if (bits.covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(bits.width) +
                                     static_cast<std::size_t>(x)] != 0) {
                        gx0 = std::min(gx0, x), gx1 = std::max(gx1, x);
                        gy0 = std::min(gy0, y), gy1 = std::max(gy1, y);
                    }
            glyph->inkX0 = gx0, glyph->inkY0 = gy0, glyph->inkX1 = gx1, glyph->inkY1 = gy1;
            glyph->inkKnown = true;
        }
        // A space has no covered pixels and does not widen the box, but its advance still moves
        // the pen below.
        if (glyph->inkX1 >= glyph->inkX0) {
            const long long left = bits.left + static_cast<long long>(pen.x >> 6);
            // The pen's y counts up and the image's counts down, hence the minus: a pen at -960 is
            // 15 pixels below the reference point, and a glyph top of -11 lands on row 4.
            const long long top = bits.top - static_cast<long long>(pen.y >> 6);
            // The right and bottom sides lie one past the last covered pixel, so width and height
            // are plain differences.
            x0 = std::min(x0, left + glyph->inkX0), x1 = std::max(x1, left + glyph->inkX1 + 1);
            y0 = std::min(y0, top + glyph->inkY0), y1 = std::max(y1, top + glyph->inkY1 + 1);
        }
        pen.x += glyph->advance.x;
        pen.y += glyph->advance.y;
    }
    Fonts().FT_Set_Transform(f.face, nullptr, nullptr);
    // Empty or blank text is not an error: the box stays zero in size.
    if (x1 <= x0 || y1 <= y0)
        return true;
    box.left = static_cast<int>(x0);
    box.top = static_cast<int>(y0);
    box.width = static_cast<int>(x1 - x0);
    box.height = static_cast<int>(y1 - y0);
    return true;
}

// Works in three passes: place the glyphs by moving the pen, find the box that holds them and the
// lines, then draw both into it and trim. Text without anything to draw succeeds with empty
// coverage.
bool TextFont::Render(std::string_view utf8, TextCoverage& coverage, int& error) const
{
    const Impl& f = *m_impl;
    coverage = TextCoverage{};
    Fonts().FT_Activate_Size(f.size);

    // The baseline starts one ascent below the reference point, turned with the text.
    const Point origin{f.ascent * f.sine, -f.ascent * f.cosine}; // y up
    FT_Vector pen{static_cast<FT_Pos>(std::lround(origin.x * 64)), static_cast<FT_Pos>(std::lround(origin.y * 64))};
    // Kept because the lines are measured from the first pen position to the last.
    const FT_Vector start = pen;

    struct Placed {
        const GlyphBits* bits;
        int left, top;
    };
    std::vector<Placed> glyphs;
    for (char32_t c : DecodeUtf8(utf8)) {
        const Impl::Drawn* glyph = f.Glyph(c, pen, error);
        if (glyph == nullptr) {
            Fonts().FT_Set_Transform(f.face, nullptr, nullptr);
            return false;
        }
        const GlyphBits& bits = glyph->bits;
        if (bits.width > 0 && bits.height > 0)
            glyphs.push_back(
                {&bits, bits.left + static_cast<int>(pen.x >> 6), bits.top - static_cast<int>(pen.y >> 6)});
        pen.x += glyph->advance.x;
        pen.y += glyph->advance.y;
    }
    Fonts().FT_Set_Transform(f.face, nullptr, nullptr);

    std::vector<Band> bands;
    if (f.font.lfUnderline != 0)
        bands.push_back(f.underline);
    if (f.font.lfStrikeOut != 0)
        bands.push_back(f.strikeOut);
    const double length = std::hypot(static_cast<double>(pen.x - start.x), static_cast<double>(pen.y - start.y)) / 64.0;
    const Point base{static_cast<double>(start.x) / 64.0, static_cast<double>(start.y) / 64.0};
    // The lines get a whole number of pixels in length, and text that does not advance gets none.
    const double lineLength = std::round(length);

    // The box of everything drawn, y down.
    long long x0 = std::numeric_limits<long long>::max(), y0 = x0;
    long long x1 = std::numeric_limits<long long>::min(), y1 = x1;
    auto include = [&](double left, double top, double right, double bottom) {
        x0 = std::min(x0, static_cast<long long>(std::floor(left)));
        y0 = std::min(y0, static_cast<long long>(std::floor(top)));
        x1 = std::max(x1, static_cast<long long>(std::ceil(right)));
        y1 = std::max(y1, static_cast<long long>(std::ceil(bottom)));
    };
    for (const auto& g : glyphs)
        include(g.left, g.top, g.left + g.bits->width, g.top + g.bits->height);
    // Maps a point u along the baseline and v above it to image coordinates, y down. With the
    // baseline at (0, -15) and no turn, (10, -2) becomes (10, 17).
    auto corner = [&](double u, double v) {
        return Point{base.x + u * f.cosine - v * f.sine, -(base.y + u * f.sine + v * f.cosine)};
    };
    if (lineLength > 0)
        for (const Band& band : bands) {
            const Point c[4] = {corner(0, band.v0), corner(lineLength, band.v0), corner(0, band.v1),
                                corner(lineLength, band.v1)};
            // A pixel of margin around each corner keeps rounding from cutting off a turned line's
            // edge; Trim removes what stays empty.
            for (const Point& p : c)
                include(p.x - 1, p.y - 1, p.x + 1, p.y + 1);
        }
    if (x1 <= x0 || y1 <= y0)
        return true;

    const unsigned long long width = static_cast<unsigned long long>(x1 - x0);
    const unsigned long long height = static_cast<unsigned long long>(y1 - y0);
    // Dividing keeps the product from overflowing, and width is above 0 after the check before.
    if (width > kMaxCoverageBytes || height > kMaxCoverageBytes / width) {
        error = ENOMEM;
        return false;
    }
    try {
        coverage.covered.assign(static_cast<std::size_t>(width * height), 0);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        return false;
    }
    coverage.left = static_cast<int>(x0);
    coverage.top = static_cast<int>(y0);
    coverage.width = static_cast<int>(width);
    coverage.height = static_cast<int>(height);

    for (const auto& g : glyphs)
        for (int y = 0; y < g.bits->height; ++y) {
            const std::uint8_t* from =
                g.bits->covered.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.bits->width);
            std::uint8_t* to = coverage.covered.data() + static_cast<std::size_t>(g.top + y - coverage.top) * width +
                               static_cast<std::size_t>(g.left - coverage.left);
            // Combined with OR because neighbouring boxes may overlap, and a later glyph's empty
            // pixels must not erase an earlier one's ink.
            for (int x = 0; x < g.bits->width; ++x)
                to[x] |= from[x];
        }

    // Lines: every pixel whose centre lies in the band, in the text's own coordinates.
    if (lineLength > 0)
        for (const Band& band : bands)
            for (int y = 0; y < coverage.height; ++y)
                for (int x = 0; x < coverage.width; ++x) {
                    // Turns the pixel's centre back into the text's own coordinates, the reverse
                    // of corner. With no turn and the baseline at y = -15, row 16 has its centre
                    // at v = -16.5 + 15 = -1.5, inside a band from -2 to -1.
                    const double px = coverage.left + x + 0.5 - base.x;
                    const double py = -(coverage.top + y + 0.5) - base.y;
                    const double u = px * f.cosine + py * f.sine;
                    const double v = -px * f.sine + py * f.cosine;
                    // Both ranges are half open, so a band two pixels thick covers two rows of
                    // unturned text and not three.
                    if (u >= 0 && u < lineLength && v >= band.v0 && v < band.v1)
                        coverage.covered[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = 1;
                }
    // Glyph margins and the allowance around the lines are cut here, so the returned box is that
    // of the covered pixels, as InkBox measures it.
    Trim(coverage);
    return true;
}
