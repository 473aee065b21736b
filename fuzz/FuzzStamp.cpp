// SPDX-License-Identifier: MIT
// The stamp on a copy of arbitrary bytes, with the page record its own analysis gives, so
// the image writing is reached. The copy keeps its size; only image bytes after the last
// data keyword change, and only to the two levels the stamp writes; a copy the checks refuse
// stays byte for byte the source.

#include "FuzzSupport.h"

#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"

#include <string_view>

namespace {

struct Placement {
    std::int32_t mode;
    float left, centre, right, vertical, border;
    std::int32_t pointSize;
};

// Settings chosen by the input's hash: centred, alternating either way, no halo, a large
// halo, an anchor beyond the image, a negative one.
constexpr Placement kPlacements[] = {
    {0, 15, 50, 85, 87, 9, 140},   {1, 15, 50, 85, 87, 9, 140},   {-1, 10, 50, 90, 5, 0, 90},
    {0, 15, 50, 85, 50, 40, 240},  {1, 150, 50, 120, 130, 9, 140}, {-1, -5, -20, -5, -3, 9, 60},
    {0, 0, 0, 0, 0, 100, 10},      {0, 99, 99, 99, 99, 0, 2000},
};

std::uint32_t Hash(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::heapMappings = true;
    static const std::string source = fuzz::ScratchFile("source.eps");
    static const std::string copy = fuzz::ScratchFile("copy.eps");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::PutFile(source, data, size);
    fuzz::PutFile(copy, data, size);

    static ScriptedHost host;
    host.messages.clear();
    static CFoliotagDoc doc(host);
    const Placement& p = kPlacements[Hash(data, size) % std::size(kPlacements)];
    doc.m_placementMode = p.mode;
    doc.m_leftX = p.left;
    doc.m_centerX = p.centre;
    doc.m_rightX = p.right;
    doc.m_vertY = p.vertical;
    doc.m_borderPercent = p.border;
    doc.m_pointSize = p.pointSize;
    doc.m_pageCount = 2;
    for (auto& page : {0, 1}) {
        doc.m_pages[page] = std::make_unique<PageRecord>();
        doc.m_pages[page]->m_sourcePath = source;
    }
    const int row = static_cast<int>(Hash(data, size) >> 8) & 1;
    doc.AnalysePage(row);
    const PageRecord& record = *doc.m_pages[row];

    doc.StampNumber(row, copy);

    FUZZ_CHECK(fuzz::GetFile(source) == bytes);
    const std::string after = fuzz::GetFile(copy);
    FUZZ_CHECK(after.size() == size);
    FUZZ_CHECK(host.messages.size() <= 1);
    const bool refused = record.m_encoding != 1 || record.m_colorKind != 1 || record.m_dataKeyword.empty() ||
                         bytes.rfind(record.m_dataKeyword) == std::string_view::npos;
    if (refused) {
        FUZZ_CHECK(after == bytes);
        return 0;
    }
    const std::size_t dataStart = bytes.rfind(record.m_dataKeyword) + record.m_dataKeyword.size() + 1;
    for (std::size_t i = 0; i < size; ++i) {
        if (after[i] == bytes[i])
            continue;
        FUZZ_CHECK(i >= dataStart);
        FUZZ_CHECK(after[i] == '\0' || after[i] == '\xFF');
    }
    return 0;
}
