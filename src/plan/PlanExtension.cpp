// SPDX-License-Identifier: MIT
#include "plan/PlanExtension.h"

#include "framework/Archive.h"
#include "framework/CException.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanSize.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kTag = "Foliotag options";
// The latest version whose fields this reader knows.
constexpr std::uint32_t kKnownVersion = 4;
// Bytes of the version 1 fields before the page indexes.
constexpr std::uint32_t kVersion1Head = 4 + 4 + 1 + 4;
constexpr std::uint8_t kNamesByNumber = 1;
constexpr std::uint8_t kKnownFlags = kNamesByNumber;
// Bytes of version 2's field (the formats) and of version 3's (binding, hidden number, knockout).
constexpr std::uint32_t kVersion2Bytes = 1;
constexpr std::uint32_t kVersion3Bytes = 1 + 1 + 4 + 4 + 4 + 1;
// Version 4's: the trim, the bleed, the safe margin, the binding style and the two minimum resolutions.
constexpr std::uint32_t kVersion4Bytes = 4 + 4 + 4 + 4 + 1 + 4 + 4;
static_assert(kMaxKnownOptionBytes ==
              kVersion1Head + 4 * CFoliotagDoc::kMaxPages + kVersion2Bytes + kVersion3Bytes + kVersion4Bytes);
static_assert(kPlanPages == CFoliotagDoc::kMaxPages);

void WriteHiddenFields(CArchive& fields, const NumberingSettings& settings)
{
    fields.WriteByte(static_cast<std::uint8_t>(settings.m_binding));
    fields.WriteByte(settings.m_hidden ? 1 : 0);
    fields.WriteInt32(settings.m_hiddenSize);
    fields.WriteFloat(settings.m_hiddenGutter);
    fields.WriteFloat(settings.m_hiddenY);
    fields.WriteByte(static_cast<std::uint8_t>(settings.m_knockout));
}

void ReadHiddenFields(CArchive& archive, NumberingSettings& settings)
{
    // A value a later version added reads as the default.
    settings.m_binding = archive.ReadByte() == 1 ? Binding::Left : Binding::Right;
    settings.m_hidden = (archive.ReadByte() & 1) != 0;
    settings.m_hiddenSize = archive.ReadInt32();
    settings.m_hiddenGutter = archive.ReadFloat();
    settings.m_hiddenY = archive.ReadFloat();
    const std::uint8_t knockout = archive.ReadByte();
    settings.m_knockout =
        knockout <= static_cast<std::uint8_t>(Knockout::Always) ? static_cast<Knockout>(knockout) : Knockout::Never;
}

void WriteTrimFields(CArchive& fields, const NumberingSettings& settings)
{
    fields.WriteFloat(settings.m_trimWidth);
    fields.WriteFloat(settings.m_trimHeight);
    fields.WriteFloat(settings.m_bleed);
    fields.WriteFloat(settings.m_safeMargin);
    fields.WriteByte(static_cast<std::uint8_t>(settings.m_bindingStyle));
    fields.WriteInt32(settings.m_minDpi);
    fields.WriteInt32(settings.m_minBitmapDpi);
}

void ReadTrimFields(CArchive& archive, NumberingSettings& settings)
{
    settings.m_trimWidth = archive.ReadFloat();
    settings.m_trimHeight = archive.ReadFloat();
    settings.m_bleed = archive.ReadFloat();
    settings.m_safeMargin = archive.ReadFloat();
    // A style a later version added hides nothing it does not know of: saddle stitched.
    settings.m_bindingStyle = archive.ReadByte() == 0 ? BindingStyle::Perfect : BindingStyle::Saddle;
    settings.m_minDpi = archive.ReadInt32();
    settings.m_minBitmapDpi = archive.ReadInt32();
}

std::string TagBytes()
{
    CArchive tag;
    tag.WriteString(kTag);
    return tag.Buffer();
}

std::vector<std::uint32_t> UnnumberedRows(const CFoliotagDoc& doc)
{
    std::vector<std::uint32_t> rows;
    for (std::uint32_t i = 0; i < doc.m_pageCount && i < CFoliotagDoc::kMaxPages; ++i)
        if (doc.m_pages[i] && doc.m_pages[i]->m_unnumbered)
            rows.push_back(i);
    return rows;
}

// The lowest version that holds every setting that is not at its default; 0 for none.
std::uint32_t NeededVersion(const CFoliotagDoc& doc)
{
    const NumberingSettings& settings = doc.m_numbering;
    if (settings.HasTrimSettings())
        return 4;
    if (settings.HasHiddenSettings())
        return 3;
    if (settings.m_formats != PageFormats::Grey)
        return 2;
    return settings.HasAddedSettings() || !UnnumberedRows(doc).empty() ? 1 : 0;
}

// The fields of every version up to version (at most kKnownVersion), in their order; a later
// version appends its own here.
void WriteKnownFields(CArchive& fields, const CFoliotagDoc& doc, std::uint32_t version)
{
    const NumberingSettings& settings = doc.m_numbering;
    const PlanOptionsKept& kept = doc.m_optionsKept;
    if (version >= 1) {
        const std::vector<std::uint32_t> unnumbered = UnnumberedRows(doc);
        fields.WriteInt32(settings.m_numberOffset);
        fields.WriteInt32(settings.m_numberAlign == NumberAlign::Left && kept.align
                              ? *kept.align
                              : static_cast<std::int32_t>(settings.m_numberAlign));
        fields.WriteByte(static_cast<std::uint8_t>((settings.m_namesByNumber ? kNamesByNumber : 0) | kept.flagBits));
        fields.WriteUInt32(static_cast<std::uint32_t>(unnumbered.size()));
        for (std::uint32_t row : unnumbered)
            fields.WriteUInt32(row);
    }
    if (version >= 2)
        fields.WriteByte(static_cast<std::uint8_t>(settings.m_formats));
    if (version >= 3)
        WriteHiddenFields(fields, settings);
    if (version >= 4)
        WriteTrimFields(fields, settings);
}

// The fields of every version up to version (at most kKnownVersion) that end before end.
void ReadKnownFields(CArchive& archive, CFoliotagDoc& doc, std::uint32_t version, std::uint64_t end)
{
    NumberingSettings& settings = doc.m_numbering;
    PlanOptionsKept& kept = doc.m_optionsKept;
    if (version >= 1) {
        if (end - archive.Position() < kVersion1Head)
            archive.Malformed("an options block too short for its version", "バージョンに足りない長さの設定ブロック");
        settings.m_numberOffset = archive.ReadInt32();
        const std::int32_t align = archive.ReadInt32();
        // An alignment this version does not know stands as the original left edge, and goes
        // back to the file as it was read until the alignment is changed.
        const bool known = align >= 0 && align <= static_cast<std::int32_t>(NumberAlign::Outside);
        settings.m_numberAlign = known ? static_cast<NumberAlign>(align) : NumberAlign::Left;
        kept.align = known ? std::nullopt : std::optional<std::int32_t>(align);
        const std::uint8_t flags = archive.ReadByte();
        settings.m_namesByNumber = (flags & kNamesByNumber) != 0;
        kept.flagBits = static_cast<std::uint8_t>(flags & ~kKnownFlags);
        const std::uint32_t count = archive.ReadUInt32();
        if (count > doc.m_pageCount || (end - archive.Position()) / 4 < count)
            archive.Malformed("a count of " + std::to_string(count) + " pages left unnumbered",
                              "「ノンブルなし」のページ数 " + std::to_string(count) + " ");
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t row = archive.ReadUInt32();
            if (row >= doc.m_pageCount)
                archive.Malformed("an unnumbered page beyond the last page",
                                  "最後のページより後の「ノンブルなし」のページ");
            doc.m_pages[row]->m_unnumbered = 1;
        }
    }
    if (version >= 2) {
        if (end - archive.Position() < kVersion2Bytes)
            archive.Malformed("an options block too short for its version", "バージョンに足りない長さの設定ブロック");
        // A choice a later version added stamps what this one knows of it: grey pages only.
        settings.m_formats = archive.ReadByte() == 1 ? PageFormats::All : PageFormats::Grey;
    }
    if (version >= 3) {
        if (end - archive.Position() < kVersion3Bytes)
            archive.Malformed("an options block too short for its version", "バージョンに足りない長さの設定ブロック");
        ReadHiddenFields(archive, settings);
    }
    if (version >= 4) {
        if (end - archive.Position() < kVersion4Bytes)
            archive.Malformed("an options block too short for its version", "バージョンに足りない長さの設定ブロック");
        ReadTrimFields(archive, settings);
    }
}

} // namespace

void WritePlanExtension(CArchive& archive, const CFoliotagDoc& doc)
{
    const PlanOptionsKept& kept = doc.m_optionsKept;
    const std::uint32_t needed = NeededVersion(doc);
    if (needed == 0 && kept.Empty() && kept.version <= kKnownVersion)
        return;
    const std::uint32_t version = std::max({needed, kept.version, 1u});
    // Kept bytes stand where the fields of the version after the one they were read with go:
    // they cannot follow the fields of a later version.
    if (!kept.tail.empty() && version > kept.version)
        throw CException("the plan's options block holds " + std::to_string(kept.tail.size()) + " bytes of version " +
                         std::to_string(kept.version) +
                         " that this Foliotag does not know, and the options now set need version " +
                         std::to_string(version) +
                         "; save it with the Foliotag that wrote it, or set the "
                         "options back")
            .WithText("台割ファイルの設定ブロックに、この Foliotag が知らないバージョン " +
                      std::to_string(kept.version) + " のデータ (" + std::to_string(kept.tail.size()) +
                      " バイト) があり、今の設定にはバージョン " + std::to_string(version) +
                      " が必要なため保存できません。\n書き込んだ Foliotag で保存するか、設定を戻してください。");
    CArchive fields;
    WriteKnownFields(fields, doc, std::min(version, kKnownVersion));
    fields.WriteBytes(kept.tail);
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
    if (length > archive.Remaining())
        archive.Malformed("an options block longer than the rest of the file", "ファイルの残りより長い設定ブロック");
    if (length > kMaxKnownOptionBytes + kMaxKeptOptionBytes)
        archive.Malformed("an options block of " + std::to_string(length) + " bytes (at most " +
                              std::to_string(kMaxKnownOptionBytes + kMaxKeptOptionBytes) + ")",
                          std::to_string(length) + " バイトの設定ブロック (最大 " +
                              std::to_string(kMaxKnownOptionBytes + kMaxKeptOptionBytes) + " バイト) ");
    const std::uint64_t end = archive.Position() + length;
    ReadKnownFields(archive, doc, std::min(version, kKnownVersion), end);
    // Kept bytes go back after the known fields, which may then take their largest room.
    if (end - archive.Position() > kMaxKeptOptionBytes)
        archive.Malformed("an options block with " + std::to_string(end - archive.Position()) +
                              " bytes after its known fields (at most " + std::to_string(kMaxKeptOptionBytes) + ")",
                          "知っている項目の後に " + std::to_string(end - archive.Position()) +
                              " バイトある設定ブロック (最大 " + std::to_string(kMaxKeptOptionBytes) + " バイト) ");
    // What follows the known fields goes back to the file unchanged, with the version.
    doc.m_optionsKept.version = version;
    doc.m_optionsKept.tail = archive.ReadBytes(end - archive.Position());
}
