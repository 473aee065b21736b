// SPDX-License-Identifier: MIT
// AnalysePage over arbitrary bytes: the analysis never throws and never reports, leaves the
// file as it was, and fills the record only with values its rules can give.

#include "FuzzSupport.h"

#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"

#include <algorithm>
#include <string_view>

namespace {

bool Contains(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

void CheckRecord(const PageRecord& r, std::string_view bytes)
{
    FUZZ_CHECK(r.m_processable == 0);
    FUZZ_CHECK(r.m_newlineKind >= -1 && r.m_newlineKind <= 2);
    FUZZ_CHECK(r.m_creatorKind >= -1 && r.m_creatorKind <= 1);
    FUZZ_CHECK(r.m_creator.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(r.m_dataKeyword.size() <= 253);
    for (unsigned char c : r.m_dataKeyword)
        FUZZ_CHECK(c >= 0x20 && c <= 0x7E);

    if (!Contains(bytes, "EPSF")) {
        // Nothing is read from a file without the marker.
        FUZZ_CHECK(r.m_creator == "before" && r.m_dataKeyword == "before");
        FUZZ_CHECK(r.m_newlineKind == -1 && r.m_creatorKind == -1 && r.m_widthPixels == -1 && r.m_heightPixels == -1 &&
                   r.m_bitsPerChannel == -1 && r.m_imageMode == -1 && r.m_encoding == -1 && r.m_colorKind == -1 &&
                   r.m_dpi == -1 && r.m_widthInches == -1.0f && r.m_heightInches == -1.0f);
        return;
    }
    if (!Contains(bytes, "%ImageData:")) {
        FUZZ_CHECK(r.m_dataKeyword == "before");
        FUZZ_CHECK(r.m_widthPixels == -1 && r.m_heightPixels == -1 && r.m_bitsPerChannel == -1 && r.m_imageMode == -1 &&
                   r.m_encoding == -1 && r.m_colorKind == -1);
    }
    if (r.m_creatorKind == 0)
        FUZZ_CHECK(Contains(r.m_creator, "Fanfare"));
    if (r.m_creatorKind == 1)
        FUZZ_CHECK(Contains(r.m_creator, "Photoshop") && !Contains(r.m_creator, "Fanfare"));
    if (r.m_creatorKind == -1)
        FUZZ_CHECK(!Contains(r.m_creator, "Photoshop") && !Contains(r.m_creator, "Fanfare"));

    // Widths, heights, bits, mode and encoding are digit tokens: never negative once read.
    for (std::int32_t v : {r.m_widthPixels, r.m_heightPixels, r.m_bitsPerChannel, r.m_imageMode, r.m_encoding})
        FUZZ_CHECK(v >= -1);
    int expectedColour = -1;
    if (r.m_imageMode == 1)
        expectedColour = r.m_bitsPerChannel > 1 ? 1 : 0;
    else if (r.m_imageMode == 3)
        expectedColour = 2;
    else if (r.m_imageMode == 4)
        expectedColour = 3;
    // A parse failure in the fields leaves the colour kind at its reset value.
    FUZZ_CHECK(r.m_colorKind == expectedColour || r.m_colorKind == -1);
}

bool SameAnalysis(const PageRecord& a, const PageRecord& b)
{
    auto same = [](float x, float y) { return x == y || (x != x && y != y); };
    return a.m_newlineKind == b.m_newlineKind && a.m_creator == b.m_creator && a.m_creatorKind == b.m_creatorKind &&
           a.m_widthPixels == b.m_widthPixels && a.m_heightPixels == b.m_heightPixels &&
           a.m_bitsPerChannel == b.m_bitsPerChannel && a.m_imageMode == b.m_imageMode && a.m_encoding == b.m_encoding &&
           a.m_dataKeyword == b.m_dataKeyword && a.m_colorKind == b.m_colorKind && a.m_dpi == b.m_dpi &&
           same(a.m_widthInches, b.m_widthInches) && same(a.m_heightInches, b.m_heightInches) &&
           a.m_padChannels == b.m_padChannels && a.m_blockSize == b.m_blockSize;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::heapMappings = true;
    static const std::string path = fuzz::ScratchFile("page.eps");
    fuzz::PutFile(path, data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    static ScriptedHost host;
    static CFoliotagDoc doc(host);
    doc.m_pageCount = 1;
    doc.m_pages[0] = std::make_unique<PageRecord>();
    PageRecord& page = *doc.m_pages[0];
    page.m_sourcePath = path;
    page.m_creator = "before";
    page.m_dataKeyword = "before";
    page.m_processable = 1;
    doc.AnalysePage(0);
    FUZZ_CHECK(host.messages.empty());
    FUZZ_CHECK(page.m_sourcePath == path);
    CheckRecord(page, bytes);

    // The same bytes give the same record, and the file is never changed.
    if (fuzz::Sampled(data, size, 4)) {
        const PageRecord first = page;
        doc.AnalysePage(0);
        FUZZ_CHECK(SameAnalysis(first, page));
        FUZZ_CHECK(fuzz::GetFile(path) == bytes);
    }
    return 0;
}
