// SPDX-License-Identifier: MIT
#include "numbering/stamp/LayoutRoom.h"

#include "eps/GreyPlane.h"
#include "eps/PageRecord.h"
#include "numbering/ImageSite.h"
#include "numbering/SampleRoles.h"
#include "numbering/stamp/PageBytes.h"

#include <algorithm>
#include <cerrno>

namespace {

class Layout final : public ImageRoom {
public:
    Layout(const RoomPlace& place, std::unique_ptr<DataCoding> coding)
        : m_bytes(place.bytes), m_layout(place.site.image), m_page(place.page), m_coding(std::move(coding)),
          m_width(place.page.m_widthPixels), m_height(place.page.m_heightPixels)
    {
    }

    bool DarkUnder(const NumberMask& mask) override
    {
        const long long x0 = std::max(0ll, mask.left), y0 = std::max(0ll, mask.top);
        const long long x1 = std::min<long long>(m_width, mask.left + mask.width);
        const long long y1 = std::min<long long>(m_height, mask.top + mask.height);
        if (x1 <= x0 || y1 <= y0)
            return false;
        unsigned long long sum = 0, count = 0;
        const auto add = [&](const unsigned char* data, std::uint64_t first, long long ya, long long yb) {
            for (long long y = ya; y < yb; ++y)
                for (long long x = x0; x < x1; ++x)
                    if (mask.At(x, y) != kMaskNothing) {
                        sum += GreyLevelAt(data, first, m_layout, m_page.m_colorKind, m_page.m_sampleDecode,
                                           static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
                        ++count;
                    }
        };
        int error = 0;
        if (!VisitRows(x0, y0, x1, y1, false, error, add))
            return false;
        return count > 0 && sum < 128ull * count;
    }

    // Each mask with its roles' samples (swapped for a mask knocked out); masks whose rows meet
    // are written in one pass.
    bool Composite(std::span<const PlacedMask> masks, int& error) override
    {
        const RoleSamples roles = SamplesOf(m_page.m_colorKind, m_page.m_sampleDecode);
        for (const Cover& cover : JoinedCovers(masks, m_width, m_height)) {
            const auto composite = [&](unsigned char* data, std::uint64_t first, long long ya, long long yb) {
                for (const PlacedMask* placed : cover.masks)
                    CompositeSamples(placed->mask, m_layout, roles, data, first,
                                     std::max<long long>(cover.x0, placed->left), cover.x1,
                                     std::max<long long>(ya, placed->top), yb);
            };
            if (!VisitRows(cover.x0, cover.y0, cover.x1, cover.y1, true, error, composite))
                return false;
        }
        return true;
    }

private:
    // The pixels x0 <= x < x1 of the rows y0 <= y < y1 a few rows at a time: read, decoded into
    // data bytes and given to visit (the bytes, the data index of the first, the rows ya <= y <
    // yb), which may change them; with write they are encoded again and written back where they
    // were read, so the file keeps its length and every byte outside the samples visit changed.
    template <typename Visit>
    bool VisitRows(long long x0, long long y0, long long x1, long long y1, bool write, int& error, Visit&& visit)
    {
        constexpr std::uint64_t kBatchBytes = std::uint64_t{1} << 20;
        const std::uint64_t rowsPerBatch =
            std::max<std::uint64_t>(1, kBatchBytes / std::max<std::uint64_t>(1, m_layout.rowStride));
        for (long long ya = y0; ya < y1;) {
            const long long yb = std::min<long long>(y1, ya + static_cast<long long>(rowsPerBatch));
            const std::uint64_t d0 = m_layout.RowFirst(static_cast<std::uint64_t>(x0), static_cast<std::uint64_t>(ya));
            const std::uint64_t d1 =
                m_layout.RowEnd(static_cast<std::uint64_t>(x1), static_cast<std::uint64_t>(yb - 1));
            const auto range = m_coding->Locate(d0, d1);
            if (!range)
                m_bytes.ReadShort();
            if (!range || !CopyRange(m_bytes, range->first, range->second, m_raw)) {
                error = EIO;
                return false;
            }
            m_data.resize(static_cast<std::size_t>(d1 - d0));
            m_coding->Decode(m_raw, m_data);
            visit(m_data.data(), d0, ya, yb);
            if (write) {
                m_coding->Encode(m_raw, m_data);
                if (!m_bytes.Write(range->first, m_raw, error))
                    return false;
            }
            ya = yb;
        }
        return true;
    }

    PageBytes& m_bytes;
    const ImageLayout& m_layout;
    const PageRecord& m_page;
    std::unique_ptr<DataCoding> m_coding;
    int m_width, m_height;
    std::vector<unsigned char> m_raw, m_data;
};

} // namespace

std::unique_ptr<ImageRoom> LayoutRoom(const RoomPlace& place, std::unique_ptr<DataCoding> coding)
{
    return std::make_unique<Layout>(place, std::move(coding));
}
