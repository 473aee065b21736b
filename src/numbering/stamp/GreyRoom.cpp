// SPDX-License-Identifier: MIT
// 8-bit grey binary images: each pixel one byte, every step bytes along a row of stride bytes.
#include "eps/PageRecord.h"
#include "numbering/ImageSite.h"
#include "numbering/stamp/ImageRoom.h"
#include "numbering/stamp/PageBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Finds pixel (x, y) at m_dataStart + y * m_stride + x * m_step and works on the file's bytes in
// place, so the length stays the same. DarkUnder reads only the span under the mask, row by row.
// Composite has JoinedCovers group the masks by rows, and CompositeRows then reads, draws and
// writes each group in batches, stopping at the first failure.
class Grey final : public ImageRoom {
public:
    explicit Grey(const RoomPlace& place)
        : m_bytes(place.bytes), m_dataStart(place.site.dataStart), m_width(place.page.m_widthPixels),
          m_height(place.page.m_heightPixels), m_stride(static_cast<std::size_t>(place.site.grey.rowStride)),
          m_step(static_cast<std::size_t>(place.site.grey.sampleStep))
    {
    }

    bool DarkUnder(const NumberMask& mask) override
    {
        const long long x0 = std::max(0ll, mask.left), y0 = std::max(0ll, mask.top);
        const long long x1 = std::min<long long>(m_width, mask.left + mask.width);
        const long long y1 = std::min<long long>(m_height, mask.top + mask.height);
        unsigned long long sum = 0, count = 0;
        // A mask wholly beside the image leaves no columns. Testing x1 > x0 here keeps x1 - 1 - x0
        // from going negative and wrapping in the unsigned length below.
        for (long long y = y0; y < y1 && x1 > x0; ++y) {
            const std::uint64_t from =
                m_dataStart + static_cast<std::uint64_t>(y) * m_stride + static_cast<std::uint64_t>(x0) * m_step;
            // Ends at the last sample itself, not a whole step later: columns 10 to 12 with a step
            // of 3 need 2 * 3 + 1 = 7 bytes. A last pixel at the very end of the file is thus
            // still readable.
            const std::uint64_t length = static_cast<std::uint64_t>(x1 - 1 - x0) * m_step + 1;
            const auto row = m_bytes.Range(from, from + length);
            if (row.size() != length)
                return false;
            for (long long x = x0; x < x1; ++x)
                if (mask.At(x, y) != kMaskNothing) {
                    sum += row[static_cast<std::size_t>(x - x0) * m_step];
                    ++count;
                }
        }
        return count > 0 && sum < 128ull * count;
    }

    bool Composite(std::span<const PlacedMask> masks, int& error) override
    {
        for (const Cover& cover : JoinedCovers(masks, m_width, m_height))
            if (!CompositeRows(cover, error))
                return false;
        return true;
    }

private:
    bool CompositeRows(const Cover& cover, int& error)
    {
        // Rows go through a bounded buffer a few at a time; each batch is read from the first
        // sample of its first row to the last sample the masks cover in its last row.
        constexpr std::uint64_t kBatchBytes = std::uint64_t{4} << 20;
        // A stride of 3000 gives 1398 rows a batch. A row longer than the batch size still goes
        // through alone, because zero rows would keep the loop from advancing.
        const std::uint64_t rowsPerBatch = std::max<std::uint64_t>(1, kBatchBytes / m_stride);
        for (long long ya = cover.y0; ya < cover.y1;) {
            const long long yb = std::min<long long>(cover.y1, ya + static_cast<long long>(rowsPerBatch));
            const std::uint64_t from = m_dataStart + static_cast<std::uint64_t>(ya) * m_stride;
            // Full strides for all rows but the last, which stops at its last covered sample: 2
            // rows with stride 100, x1 = 20 and step 1 give 100 + 19 + 1 = 120 bytes.
            const std::uint64_t length = static_cast<std::uint64_t>(yb - ya - 1) * m_stride +
                                         static_cast<std::uint64_t>(cover.x1 - 1) * m_step + 1;
            const auto bytes = m_bytes.Range(from, from + length);
            if (bytes.size() != length) {
                // The file read from got shorter since the image was found in it.
                m_bytes.ReadShort();
                error = EIO;
                return false;
            }
            // The range is read-only, so the masks are drawn on a copy.
            std::vector<unsigned char>& rows = ThreadRows(static_cast<std::size_t>(length));
            std::memcpy(rows.data(), bytes.data(), bytes.size());
            // Row 0 of the buffer is image row ya, so ya goes along with the masks' image
            // coordinates, and yb stops the drawing at the batch's last row.
            for (const PlacedMask* placed : cover.masks)
                CompositeMask(placed->mask, rows.data(), m_width, m_height, placed->left, placed->top, m_width,
                              static_cast<int>(yb), m_stride, m_step, ya);
            // Bytes left of the cover in the first row were read only to keep the offsets simple
            // and are not written. In later rows of the batch they lie inside the written span and
            // go back with it.
            const std::size_t skip = static_cast<std::size_t>(cover.x0) * m_step;
            const std::span<const unsigned char> changed(rows.data() + skip, static_cast<std::size_t>(length) - skip);
            if (!m_bytes.Write(from + static_cast<std::uint64_t>(skip), changed, error))
                return false;
            ya = yb;
        }
        return true;
    }

    PageBytes& m_bytes;
    std::uint64_t m_dataStart;
    int m_width, m_height;
    std::size_t m_stride, m_step;
};

} // namespace

std::unique_ptr<ImageRoom> GreyRoom(const RoomPlace& place)
{
    return std::make_unique<Grey>(place);
}
