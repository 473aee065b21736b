// SPDX-License-Identifier: MIT
#include "numbering/NumberMask.h"

#include "numbering/TextRasteriser.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

// A mask or working table larger than this is refused rather than attempted.
constexpr unsigned long long kMaxCells = 1ull << 30;

// The upper limit is itself a possible result, which the exclusive row bounds below need.
long long Clamp(long long v, long long low, long long high)
{
    return std::min(std::max(v, low), high);
}

// Fills with zeros, which is kMaskNothing, and turns a failed allocation into ENOMEM. Callers
// compare the count with kMaxCells first, so the cast to size_t and the vector's own size limit
// are not reached.
bool Allocate(std::vector<std::uint8_t>& bytes, unsigned long long count, int& error)
{
    try {
        bytes.assign(static_cast<std::size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        return false;
    }
    return true;
}

} // namespace

// Cuts the grown text box to clip, marks the halo in two passes of running counts, then writes the
// digits over it. The running counts make the cost per cell independent of the radius. True with
// an empty mask means no text or nothing inside clip. After false the mask may already have its
// size but not its content, so the result must be checked before the mask is used.
bool BuildNumberMask(const TextCoverage& text, long long x, long long y, long long radius, const PixelRect& clip,
                     NumberMask& mask, int& error)
{
    mask = NumberMask{};
    if (text.Empty())
        return true;
    const long long r = std::max(radius, 0ll);
    const long long cx0 = x + text.left, cy0 = y + text.top;
    const long long cw = text.width, ch = text.height;

    // Text columns 100 to 120 with radius 3 give 97 to 123; a clip ending at 110 leaves 97 to 110.
    const PixelRect target{std::max(cx0 - r, clip.left), std::max(cy0 - r, clip.top),
                           std::min(cx0 + cw + r, clip.right), std::min(cy0 + ch + r, clip.bottom)};
    if (target.right <= target.left || target.bottom <= target.top)
        return true;
    const unsigned long long tw = static_cast<unsigned long long>(target.right - target.left);
    const unsigned long long th = static_cast<unsigned long long>(target.bottom - target.top);
    // Dividing avoids the overflow that tw * th could have; tw is at least 1 after the check
    // above.
    if (tw > kMaxCells || th > kMaxCells / tw) {
        error = ENOMEM;
        return false;
    }
    if (!Allocate(mask.levels, tw * th, error))
        return false;
    mask.left = target.left;
    mask.top = target.top;
    mask.width = static_cast<int>(tw);
    mask.height = static_cast<int>(th);
    const std::size_t width = static_cast<std::size_t>(tw);

    if (r > 0) {
        // Separable. Horizontally: which target columns each text row reaches, a covered pixel
        // lying within r columns (a running count along the row). Vertically: a target pixel is
        // halo when a text row within r rows reaches its column (a running count down each
        // column as the window of rows moves). Only the rows that can reach the target count.
        const long long firstRow = Clamp(target.top - r - cy0, 0, ch);
        // For 10 text rows starting at image row 0, radius 2 and a clip from row 5, only text rows
        // 3 to 9 can reach the target.
        const long long lastRow = Clamp(target.bottom + r - cy0, 0, ch);
        const auto rows = static_cast<unsigned long long>(lastRow - firstRow);
        if (rows > kMaxCells / tw) {
            error = ENOMEM;
            return false;
        }
        std::vector<std::uint8_t> reach;
        if (!Allocate(reach, rows * tw, error))
            return false;
        const long long c0 = target.left - cx0; // text column of the first target column
        for (long long j = firstRow; j < lastRow; ++j) {
            const std::uint8_t* row = text.covered.data() + static_cast<std::size_t>(j * cw);
            std::uint8_t* out = reach.data() + static_cast<std::size_t>(j - firstRow) * width;
            long long count = 0;
            // The count starts with the window around the first target column, cut to the text's
            // columns. c0 is -r when clip does not cut the left side.
            for (long long i = std::max(c0 - r, 0ll); i <= std::min(c0 + r, cw - 1); ++i)
                count += row[i];
            for (std::size_t t = 0; t < width; ++t) {
                out[t] = count > 0 ? 1 : 0;
                const long long c = c0 + static_cast<long long>(t);
                // Moves the window one column on: with r = 2 and c = 5 it goes from columns 3 to 7
                // to columns 4 to 8. Columns outside the text count as uncovered.
                if (c - r >= 0 && c - r < cw)
                    count -= row[c - r];
                if (c + r + 1 >= 0 && c + r + 1 < cw)
                    count += row[c + r + 1];
            }
        }
        std::vector<std::uint32_t> inReach(width, 0);
        // Rows outside the table are skipped both on entering and on leaving, so each row
        // subtracted was added before and the unsigned counts do not wrap.
        auto slide = [&](long long j, bool add) {
            if (j < firstRow || j >= lastRow)
                return;
            const std::uint8_t* in = reach.data() + static_cast<std::size_t>(j - firstRow) * width;
            if (add)
                for (std::size_t t = 0; t < width; ++t)
                    inReach[t] += in[t];
            else
                for (std::size_t t = 0; t < width; ++t)
                    inReach[t] -= in[t];
        };
        const long long first = target.top - cy0; // text row of the first target row
        for (long long j = std::max(first - r, firstRow); j <= std::min(first + r, lastRow - 1); ++j)
            slide(j, true);
        for (std::size_t s = 0; s < static_cast<std::size_t>(th); ++s) {
            const long long j = first + static_cast<long long>(s);
            if (s > 0) {
                // Going from text row 4 to 5 with r = 2, row 2 leaves the window and row 7 enters.
                slide(j - r - 1, false);
                slide(j + r, true);
            }
            std::uint8_t* out = mask.levels.data() + s * width;
            for (std::size_t t = 0; t < width; ++t)
                out[t] = inReach[t] > 0 ? kMaskHalo : kMaskNothing;
        }
    }

    // The digits over the halo.
    for (std::size_t s = 0; s < static_cast<std::size_t>(th); ++s) {
        // Target rows above and below the text hold halo only. The digits must come after the halo
        // pass, which writes every cell and would wipe them out.
        const long long j = target.top + static_cast<long long>(s) - cy0;
        if (j < 0 || j >= ch)
            continue;
        const std::uint8_t* row = text.covered.data() + static_cast<std::size_t>(j * cw);
        std::uint8_t* out = mask.levels.data() + s * width;
        const long long from = std::max(cx0, target.left), to = std::min(cx0 + cw, target.right);
        for (long long X = from; X < to; ++X)
            if (row[X - cx0])
                out[static_cast<std::size_t>(X - target.left)] = kMaskDigit;
    }
    return true;
}

// Works in image coordinates on the overlap of region, image and mask. The end of data is not
// checked: the caller must supply each row from dataFirstRow up to the end of that overlap.
void CompositeMask(const NumberMask& mask, unsigned char* data, int width, int height, int left, int top, int right,
                   int bottom, std::size_t rowStride, std::size_t sampleStep, long long dataFirstRow)
{
    if (bottom <= top || right <= left || mask.Empty())
        return;
    // The region never leaves the image; the mask may cover only part of it.
    const long long x0 = std::max({static_cast<long long>(left), 0ll, mask.left});
    const long long y0 = std::max({static_cast<long long>(top), 0ll, mask.top, dataFirstRow});
    const long long x1 =
        std::min({static_cast<long long>(right), static_cast<long long>(width), mask.left + mask.width});
    const long long y1 =
        std::min({static_cast<long long>(bottom), static_cast<long long>(height), mask.top + mask.height});
    // BuildNumberMask resets knockout to false, so it has to be set after the mask is built.
    const std::uint8_t ink = GreySample(StampRole::Ink, mask.knockout);
    const std::uint8_t paper = GreySample(StampRole::Paper, mask.knockout);
    for (long long y = y0; y < y1; ++y) {
        const std::uint8_t* m =
            mask.levels.data() + static_cast<std::size_t>(y - mask.top) * static_cast<std::size_t>(mask.width);
        // With dataFirstRow 100, image row 105 lies five strides into data.
        unsigned char* row = data + static_cast<std::size_t>(y - dataFirstRow) * rowStride;
        for (long long x = x0; x < x1; ++x) {
            const std::uint8_t level = m[x - mask.left];
            // One byte per pixel is written; with a sampleStep of 3 the two bytes between samples
            // keep their values.
            unsigned char& sample = row[static_cast<std::size_t>(x) * sampleStep];
            if (level == kMaskHalo)
                sample = paper;
            else if (level == kMaskDigit)
                sample = ink;
        }
    }
}
