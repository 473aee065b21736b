// SPDX-License-Identifier: MIT
// ASCII85 data of any layout: decoded whole, composited as binary data is, and only the groups
// whose bytes changed written again (a 'z' one grows, so the copy may be longer).
#include "eps/Ascii85.h"
#include "eps/GreyPlane.h"
#include "eps/PageRecord.h"
#include "numbering/ImageSite.h"
#include "numbering/SampleRoles.h"
#include "numbering/stamp/ImageRoom.h"
#include "numbering/stamp/LengthRewrite.h"
#include "numbering/stamp/PageBytes.h"

#include <algorithm>
#include <cerrno>

namespace {

// Copies everything from the data start to the file's end and decodes it once, in the constructor.
// DarkUnder takes grey levels from the decoded bytes, while Composite draws on a copy of them and
// hands the differences to RewriteWithCounts as splices of the text. A failed copy, a failed
// decoding or too few bytes for the image sets m_refusal, and Composite uses m_data without
// testing it, so Refusal has to be empty before Composite is called. The page bytes, site and page
// are held by reference and must outlive the room.
class Ascii85 final : public ImageRoom {
public:
    explicit Ascii85(const RoomPlace& place)
        : m_bytes(place.bytes), m_site(place.site), m_page(place.page), m_width(place.page.m_widthPixels),
          m_height(place.page.m_heightPixels)
    {
        if (!CopyRange(m_bytes, m_site.dataStart, m_bytes.Size(), m_text)) {
            m_refusal = "ASCII85データ: ファイルが途中で切れています";
            return;
        }
        m_data = DecodeAscii85(m_text);
        if (!m_data)
            m_refusal = "ASCII85データ: 読めない文字があるか、終わりの「~>」がありません";
        else if (m_data->bytes.size() < m_site.image.imageBytes)
            m_refusal = "ASCII85データ: 画像の終わりまでありません（ファイルが途中で切れています）";
    }

    std::string Refusal() const override { return m_refusal; }

    bool DarkUnder(const NumberMask& mask) override
    {
        if (!m_data)
            return false;
        unsigned long long sum = 0, count = 0;
        const long long x1 = std::min<long long>(m_width, mask.left + mask.width);
        const long long y1 = std::min<long long>(m_height, mask.top + mask.height);
        for (long long y = std::max(0ll, mask.top); y < y1; ++y)
            for (long long x = std::max(0ll, mask.left); x < x1; ++x)
                if (mask.At(x, y) != kMaskNothing) {
                    sum += GreyLevelAt(m_data->bytes.data(), 0, m_site.image, m_page.m_colorKind, m_page.m_sampleDecode,
                                       static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
                    ++count;
                }
        // Compares the average with 128 without dividing: three pixels are dark up to a sum of
        // 383, and 384 is not dark. A mask with no pixel inside the image is not dark.
        return count > 0 && sum < 128ull * count;
    }

    bool Composite(std::span<const PlacedMask> masks, int& error) override
    {
        const RoleSamples roles = SamplesOf(m_page.m_colorKind, m_page.m_sampleDecode);
        // Drawn on a copy, since Ascii85Splices needs the bytes as decoded beside the changed
        // ones.
        std::vector<unsigned char> changed = m_data->bytes;
        for (const Cover& cover : JoinedCovers(masks, m_width, m_height))
            for (const PlacedMask* placed : cover.masks)
                CompositeSamples(placed->mask, m_site.image, roles, changed.data(), 0,
                                 std::max<long long>(cover.x0, placed->left), cover.x1,
                                 std::max<long long>(cover.y0, placed->top), cover.y1);
        std::vector<Splice> splices = Ascii85Splices(*m_data, m_text, changed);
        // The splices count from the start of m_text, which is the data start: offset 10 in data
        // that starts at 500 becomes file offset 510.
        for (Splice& splice : splices)
            splice.offset += m_site.dataStart;
        return RewriteWithCounts(m_bytes, std::move(splices), m_refusal, error);
    }

private:
    PageBytes& m_bytes;
    const ImageSite& m_site;
    const PageRecord& m_page;
    int m_width, m_height;
    std::vector<unsigned char> m_text;
    std::optional<Ascii85Data> m_data;
    std::string m_refusal;
};

} // namespace

std::unique_ptr<ImageRoom> Ascii85Room(const RoomPlace& place)
{
    return std::make_unique<Ascii85>(place);
}
