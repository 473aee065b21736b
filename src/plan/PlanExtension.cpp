// SPDX-License-Identifier: MIT
#include "plan/PlanExtension.h"

#include "framework/Archive.h"
#include "plan/CFoliotagDoc.h"

#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kTag = "Foliotag options";
constexpr std::uint32_t kVersionFormats = 2;
// Bytes of the version 1 fields before the page indexes.
constexpr std::uint32_t kVersion1Head = 4 + 4 + 1 + 4;
constexpr std::uint8_t kNamesByNumber = 1;

std::string TagBytes()
{
    CArchive tag;
    tag.WriteString(kTag);
    return tag.Buffer();
}

} // namespace

void WritePlanExtension(CArchive& archive, const CFoliotagDoc& doc)
{
    std::vector<std::uint32_t> unnumbered;
    for (std::uint32_t i = 0; i < doc.m_pageCount && i < CFoliotagDoc::kMaxPages; ++i)
        if (doc.m_pages[i] && doc.m_pages[i]->m_unnumbered)
            unnumbered.push_back(i);
    const NumberingSettings& settings = doc.m_numbering;
    if (!settings.HasAddedSettings() && unnumbered.empty())
        return;
    CArchive fields;
    fields.WriteInt32(settings.m_numberOffset);
    fields.WriteInt32(static_cast<std::int32_t>(settings.m_numberAlign));
    fields.WriteByte(settings.m_namesByNumber ? kNamesByNumber : 0);
    fields.WriteUInt32(static_cast<std::uint32_t>(unnumbered.size()));
    for (std::uint32_t row : unnumbered)
        fields.WriteUInt32(row);
    std::uint32_t version = 1;
    if (settings.m_formats != PageFormats::Grey) {
        fields.WriteByte(static_cast<std::uint8_t>(settings.m_formats));
        version = kVersionFormats;
    }
    archive.WriteString(kTag);
    archive.WriteUInt32(version);
    archive.WriteUInt32(static_cast<std::uint32_t>(fields.Buffer().size()));
    archive.WriteBytes(fields.Buffer());
}

void ReadPlanExtension(CArchive& archive, CFoliotagDoc& doc)
{
    static const std::string tag = TagBytes();
    if (!archive.NextBytesAre(tag))
        return;
    archive.Skip(tag.size());
    const std::uint32_t version = archive.ReadUInt32();
    if (version == 0)
        archive.Malformed("an options block of version 0", "バージョン 0 の設定ブロック");
    const std::uint32_t length = archive.ReadUInt32();
    const std::uint64_t start = archive.Position();
    if (length > archive.Remaining())
        archive.Malformed("an options block longer than the rest of the file", "ファイルの残りより長い設定ブロック");
    if (length < kVersion1Head)
        archive.Malformed("an options block too short for its version", "バージョンに足りない長さの設定ブロック");

    NumberingSettings& settings = doc.m_numbering;
    settings.m_numberOffset = archive.ReadInt32();
    const std::int32_t align = archive.ReadInt32();
    // An alignment a later version added reads as the original left edge.
    settings.m_numberAlign = align >= 0 && align <= static_cast<std::int32_t>(NumberAlign::Outside)
                                 ? static_cast<NumberAlign>(align)
                                 : NumberAlign::Left;
    settings.m_namesByNumber = (archive.ReadByte() & kNamesByNumber) != 0;
    const std::uint32_t count = archive.ReadUInt32();
    if (count > doc.m_pageCount || (length - kVersion1Head) / 4 < count)
        archive.Malformed("a count of " + std::to_string(count) + " pages left unnumbered",
                          "「ノンブルなし」のページ数 " + std::to_string(count) + " ");
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t row = archive.ReadUInt32();
        if (row >= doc.m_pageCount)
            archive.Malformed("an unnumbered page beyond the last page",
                              "最後のページより後の「ノンブルなし」のページ");
        doc.m_pages[row]->m_unnumbered = 1;
    }
    settings.m_formats = PageFormats::Grey;
    if (version >= kVersionFormats) {
        if (archive.Position() >= start + length)
            archive.Malformed("an options block too short for its version", "バージョンに足りない長さの設定ブロック");
        // A choice a later version added stamps what this one knows of it: grey pages only.
        settings.m_formats = archive.ReadByte() == 1 ? PageFormats::All : PageFormats::Grey;
    }
    // What a later version added follows; it is passed by.
    archive.Skip(start + length - archive.Position());
}
