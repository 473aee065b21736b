// SPDX-License-Identifier: MIT
// JPEG (DCT) data, binary or wrapped in ASCII85 as Photoshop writes it: the blocks under the
// number changed in the transform domain (DctStamp.h), the stream written again, so the copy
// may change length.
#include "eps/Ascii85.h"
#include "eps/GreyPlane.h"
#include "eps/ImageLayout.h"
#include "eps/PageRecord.h"
#include "numbering/DctStamp.h"
#include "numbering/ImageSite.h"
#include "numbering/SampleRoles.h"
#include "numbering/stamp/ImageRoom.h"
#include "numbering/stamp/LengthRewrite.h"
#include "numbering/stamp/PageBytes.h"

#include <algorithm>

namespace {

// Decodes the stream into a DctPage in the constructor, after unwrapping it from ASCII85 if
// needed, and checks its size and channels against the page record. DarkUnder reads samples from
// that DctPage; Composite draws into it, has the stream written anew and replaces the old one
// through splices. Both use m_dct without testing it, so Refusal has to be empty before either is
// called. m_refusal also takes the reason when writing the stream fails.
int ChannelsOf(int colorKind)
{
    return colorKind == ColorRgb ? 3 : colorKind == ColorCmyk ? 4 : 1;
}

class Jpeg final : public ImageRoom {
public:
    explicit Jpeg(const RoomPlace& place)
        : m_bytes(place.bytes), m_site(place.site), m_page(place.page), m_width(place.page.m_widthPixels),
          m_height(place.page.m_heightPixels),
          m_pixel(LayOutImage({1, 1, 8, ChannelsOf(place.page.m_colorKind), 0, 1}, UINT64_MAX))
    {
        if (!CopyRange(m_bytes, m_site.dataStart, m_bytes.Size(), m_text)) {
            m_refusal = "JPEGデータ: ファイルが途中で切れています";
            return;
        }
        // A stream starts with its SOI marker; anything else is ASCII85 text.
        const bool binary = m_text.size() >= 2 && m_text[0] == 0xFF && m_text[1] == 0xD8;
        if (!binary) {
            m_wrapper = DecodeAscii85(m_text);
            if (!m_wrapper) {
                m_refusal = "JPEGデータ: ASCII85の文字として読めません";
                return;
            }
        }
        m_dct = std::make_unique<DctPage>(binary ? std::span<const unsigned char>(m_text)
                                                 : std::span<const unsigned char>(m_wrapper->bytes));
        if (!m_dct->Refusal().empty())
            m_refusal = m_dct->Refusal();
        else if (m_dct->Width() != m_width || m_dct->Height() != m_height ||
                 m_dct->Channels() != ChannelsOf(m_page.m_colorKind))
            m_refusal = "JPEGデータ: 画像の大きさか色数が%ImageData:と違います";
    }

    std::string Refusal() const override { return m_refusal; }

    bool DarkUnder(const NumberMask& mask) override
    {
        unsigned long long sum = 0, count = 0;
        const long long x1 = std::min<long long>(m_width, mask.left + mask.width);
        const long long y1 = std::min<long long>(m_height, mask.top + mask.height);
        for (long long y = std::max(0ll, mask.top); y < y1; ++y)
            for (long long x = std::max(0ll, mask.left); x < x1; ++x)
                if (mask.At(x, y) != kMaskNothing) {
                    // Room for four samples, the most ChannelsOf gives.
                    std::uint8_t samples[4] = {};
                    m_dct->Samples(x, y, samples);
                    // The samples form an image of a single pixel, laid out by m_pixel, so the
                    // position is 0, 0 whatever x and y are.
                    sum += GreyLevelAt(samples, 0, m_pixel, m_page.m_colorKind, m_page.m_sampleDecode, 0, 0);
                    ++count;
                }
        // Below 128 on average, without dividing: a sum of 255 over two pixels is dark, 256 is
        // not.
        return count > 0 && sum < 128ull * count;
    }

    bool Composite(std::span<const PlacedMask> masks, int& error) override
    {
        const RoleSamples roles = SamplesOf(m_page.m_colorKind, m_page.m_sampleDecode);
        const std::vector<Cover> covers = JoinedCovers(masks, m_width, m_height);
        // Starts inside out, so the first cover replaces all four sides: in an image 800 wide, a
        // cover from 100 to 180 gives left 100 and right 180. Without covers it stays empty.
        PixelRect area{m_width, m_height, 0, 0};
        for (const Cover& cover : covers)
            area = {std::min(area.left, cover.x0), std::min(area.top, cover.y0), std::max(area.right, cover.x1),
                    std::max(area.bottom, cover.y1)};
        const int channels = ChannelsOf(m_page.m_colorKind);
        // The last mask that covers a pixel gives it, as the compositing of the other rooms does.
        const PixelTarget target = [&](long long x, long long y, std::uint8_t* samples) {
            // Every mask is looked at and a later one overwrites the choice of an earlier one, so
            // the loops must not stop at the first hit.
            const PlacedMask* top = nullptr;
            std::uint8_t level = kMaskNothing;
            for (const Cover& cover : covers)
                for (const PlacedMask* placed : cover.masks) {
                    if (x < placed->left || y < placed->top || x < cover.x0 || x >= cover.x1 || y < cover.y0 ||
                        y >= cover.y1)
                        continue;
                    // A pixel the mask leaves empty does not hide the digit or halo of a mask
                    // before it.
                    const std::uint8_t at = placed->mask.At(x, y);
                    if (at == kMaskDigit || at == kMaskHalo)
                        top = placed, level = at;
                }
            // No mask marks this pixel, so no samples are given for it.
            if (top == nullptr)
                return false;
            // Normally digits get ink and the halo paper; knockout swaps them, so a knockout digit
            // gets paper and its halo ink.
            const auto& chosen = (level == kMaskDigit) != top->mask.knockout ? roles.ink : roles.paper;
            std::copy_n(chosen.begin(), channels, samples);
            return true;
        };
        m_dct->Draw(area, target);
        std::string why;
        std::vector<unsigned char> stream = m_dct->Write(why);
        // An empty stream stands for failure. The reason goes to m_refusal, error keeps its value,
        // and nothing has been passed to RewriteWithCounts yet.
        if (stream.empty()) {
            m_refusal = why;
            return false;
        }
        std::vector<Splice> splices;
        if (m_wrapper) {
            // What followed the stream inside the ASCII85 text stays after it.
            stream.insert(stream.end(), m_wrapper->bytes.begin() + static_cast<std::ptrdiff_t>(m_dct->StreamBytes()),
                          m_wrapper->bytes.end());
            // Both sides are the whole decoded content, so the splices come out relative to m_text
            // and are moved to file offsets below.
            splices = Ascii85Splices(*m_wrapper, m_text, stream);
            for (Splice& splice : splices)
                splice.offset += m_site.dataStart;
        } else {
            // A single splice replaces the old stream's length with the new bytes, whatever their
            // number; what follows the stream in the file is not part of it.
            splices.push_back({m_site.dataStart, m_dct->StreamBytes(), std::move(stream)});
        }
        return RewriteWithCounts(m_bytes, std::move(splices), m_refusal, error);
    }

private:
    PageBytes& m_bytes;
    const ImageSite& m_site;
    const PageRecord& m_page;
    int m_width, m_height;
    ImageLayout m_pixel; // one pixel's samples, for their grey level
    std::vector<unsigned char> m_text;
    std::optional<Ascii85Data> m_wrapper;
    // Declared after m_text and m_wrapper, one of which holds the bytes it was made from, so it is
    // destroyed before them.
    std::unique_ptr<DctPage> m_dct;
    std::string m_refusal;
};

} // namespace

std::unique_ptr<ImageRoom> JpegRoom(const RoomPlace& place)
{
    return std::make_unique<Jpeg>(place);
}
