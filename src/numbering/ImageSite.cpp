// SPDX-License-Identifier: MIT
#include "numbering/ImageSite.h"

#include "eps/DataSite.h"
#include "eps/PageRecord.h"
#include "eps/SampleDecode.h"
#include "framework/Format.h"
#include "plan/RowRule.h"

namespace {

int ChannelsOf(int colorKind)
{
    return colorKind == ColorRgb ? 3 : colorKind == ColorCmyk ? 4 : 1;
}

} // namespace

std::optional<PageFileFacts> AnalysedFacts(const PageRecord& page)
{
    if (page.m_fileSize == 0)
        return std::nullopt;
    PageFileFacts facts;
    facts.size = page.m_fileSize;
    if (page.m_dataStart >= 0)
        facts.dataStart = static_cast<std::uint64_t>(page.m_dataStart);
    if (page.m_headerEnd >= 0)
        facts.headerEnd = static_cast<std::uint64_t>(page.m_headerEnd);
    const std::uint64_t digits = page.m_hexDigits;
    facts.hexHolds = [digits](std::uint64_t, std::uint64_t imageBytes) {
        return imageBytes > 0 && imageBytes <= UINT64_MAX / 2 && digits >= 2 * imageBytes;
    };
    const bool ends = page.m_dataEnds != 0;
    facts.dataEnds = [ends](std::uint64_t) { return ends; };
    return facts;
}

ImageSite LocateImage(const PageRecord& page, PageFormats formats, const PageFileFacts& facts)
{
    ImageSite site;
    // The image data follows the keyword; without it nothing says where the samples begin.
    if (page.m_dataKeyword.empty() || !facts.dataStart) {
        site.refusal = SiteRefusal::NoKeyword;
        return site;
    }
    site.dataStart = *facts.dataStart;
    if (!StampedEncoding(page.m_encoding, formats)) {
        site.refusal = SiteRefusal::Encoding;
        return site;
    }
    if (!StampedColour(page.m_colorKind, formats)) {
        site.refusal = SiteRefusal::Colour;
        return site;
    }
    // One byte a sample is what the compositing writes (one bit for a bitmap); other depths
    // would split samples.
    if (!StampedDepth(page.m_colorKind, page.m_bitsPerChannel, formats)) {
        site.refusal = SiteRefusal::Depth;
        return site;
    }
    site.hex = page.m_encoding == EncodingAscii;
    site.ascii85 = page.m_encoding == EncodingAscii85;
    site.jpeg = page.m_encoding >= EncodingJpegLow && page.m_encoding <= EncodingJpegMaximum;
    const bool text = site.hex || site.ascii85 || site.jpeg;
    site.general = text || page.m_colorKind != ColorGrey;
    // Raw bytes written into data the prolog reads as hex text would break the copy, grey or not.
    if (page.m_encoding == EncodingBinary && page.m_readsHex) {
        site.refusal = SiteRefusal::HexMarkedBinary;
        return site;
    }
    if (site.general && page.m_colorKind != ColorGrey) {
        if (page.m_plateFiles) {
            site.refusal = SiteRefusal::Plates;
            return site;
        }
        if (std::string reason = DecodeRefusal(page.m_colorKind, page.m_sampleDecode); !reason.empty()) {
            site.refusal = SiteRefusal::Decode;
            site.decodeReason = std::move(reason);
            return site;
        }
    }
    const int W = page.m_widthPixels, H = page.m_heightPixels;
    site.grey = LayOutGreyImage(W, H, page.m_padChannels, page.m_blockSize, site.dataStart, facts.size);
    const ImageShape shape{W,
                           H,
                           page.m_colorKind == ColorBitmap ? 1 : 8,
                           ChannelsOf(page.m_colorKind),
                           page.m_padChannels,
                           page.m_blockSize};
    // Text and compressed data say how many bytes they hold only once decoded.
    const std::uint64_t dataBytes = text ? UINT64_MAX : (facts.size > site.dataStart ? facts.size - site.dataStart : 0);
    site.image = LayOutImage(shape, dataBytes);
    if (site.general ? !site.image.Supported() : !site.grey.Supported()) {
        site.refusal = SiteRefusal::Layout;
        return site;
    }
    // The header is text: a keyword found no later than the %ImageData: line, or than the
    // %%BeginBinary line that announces the data, would put the digits over PostScript.
    if (facts.headerEnd && site.dataStart <= *facts.headerEnd) {
        site.refusal = SiteRefusal::InHeader;
        return site;
    }
    // ASCII85 and JPEG data are decoded whole by the stamp, which finds a short one itself; one
    // without its end is cut short.
    const bool inside = !site.general ? site.grey.Inside()
                        : site.hex    ? facts.hexHolds && facts.hexHolds(site.dataStart, site.image.imageBytes)
                        : site.ascii85 || site.jpeg
                            ? site.dataStart < facts.size && facts.dataEnds && facts.dataEnds(site.dataStart)
                            : site.image.Inside();
    site.refusal = inside ? SiteRefusal::None : SiteRefusal::PastEnd;
    return site;
}

std::string SiteRefusalText(const ImageSite& site, const PageRecord& page)
{
    switch (site.refusal) {
    case SiteRefusal::NoKeyword:
        return page.m_dataKeyword.empty()
                   ? std::string()
                   : StringPrintf("データのキーワード: ファイルにありません（「%s」）", page.m_dataKeyword.c_str());
    case SiteRefusal::InHeader:
        return StringPrintf("画像データの始まり: ヘッダーの中（キーワード「%s」の後にデータがありません）",
                            page.m_dataKeyword.c_str());
    case SiteRefusal::PastEnd:
        return "画像データ: ファイルの終わりを越えています（ファイルが途中で切れています）";
    default:
        // The other refusals are the list's own, from the header (RowRule).
        return {};
    }
}
