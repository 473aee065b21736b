// SPDX-License-Identifier: MIT
#include "framework/Archive.h"
#include "framework/CException.h"
#include "framework/Cp932.h"
#include "framework/ParallelFor.h"
#include "plan/CFoliotagDoc.h"
#include "plan/PlanExtension.h"
#include "plan/PlanPaths.h"
#include "plan/PlanSize.h"
#include "plan/PlanThreads.h"

#include <algorithm>

namespace {

// Text held as UTF-8 goes to the file as CP932, or as the bytes it was read from while it is
// unchanged; what CP932 cannot hold is refused before a byte is written.
struct Field {
    std::string english;
    std::string japanese;
};

std::string ToFile(const std::string& text, const TextAsRead& read, const Field& what)
{
    if (auto bytes = Cp932ForFile(text, read)) {
        // What the reader refuses is never written.
        if (bytes->size() > kMaxPlanStringBytes)
            throw CException(what.english + " takes " + std::to_string(bytes->size()) +
                             " bytes, more than a plan file stores (" + std::to_string(kMaxPlanStringBytes) +
                             "); shorten it and save again")
                .WithKind(ErrorKind::Usage)
                .WithText(what.japanese + "が長すぎて台割ファイルに保存できません (" + std::to_string(bytes->size()) +
                          " バイト、最大 " + std::to_string(kMaxPlanStringBytes) +
                          " バイト)。\n短くしてから保存し直してください。");
        return *std::move(bytes);
    }
    throw CException(what.english + " holds characters that a plan file cannot store (Shift-JIS): \"" + text +
                     "\"; change it and save again")
        .WithKind(ErrorKind::Usage)
        .WithText(what.japanese + "に台割ファイルに保存できない (シフトJISにない) 文字があります:「" + text +
                  "」\n直してから保存し直してください。");
}

// Bytes that are not CP932 show as replacement marks and are kept for the save.
TextAsRead FromFile(CArchive& archive, bool cutAtNul = true)
{
    std::string bytes = archive.ReadString(kMaxPlanStringBytes);
    // A name ends at its first NUL, as the font name does: a NUL inside a folder or a prefix
    // would otherwise cut the output's path short. A comment is only text and keeps every byte.
    if (cutAtNul)
        bytes.resize(std::min(bytes.find('\0'), bytes.size()));
    std::string text = Cp932ToUtf8Lenient(bytes);
    return {std::move(text), std::move(bytes)};
}

// A path names a file on disk: one whose name has a twin of what CP932 reads back is found, and
// a Windows path is found through the plan's mappings; the bytes stay as stored.
ReadPath PathFromFile(CArchive& archive, const std::vector<PathMapping>& mappings)
{
    return ResolveReadPath(FromFile(archive), mappings);
}

// The face name as its 31-byte field holds it: a longer name is cut on a character boundary.
std::string_view FaceNameField(std::string_view bytes)
{
    constexpr std::size_t kRoom = LogFont::kFaceNameBytes - 1;
    return bytes.size() <= kRoom ? bytes : CutCp932(bytes, kRoom);
}

Field PageField(std::uint32_t index, const char* field, const char* japanese)
{
    return {"page " + std::to_string(index + 1) + ": the " + field,
            "ページ " + std::to_string(index + 1) + " の" + japanese};
}

} // namespace

void CFoliotagDoc::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        // Everything is converted first, so a refusal leaves nothing half written.
        const std::string folder =
            ToFile(m_outputFolder, m_outputFolderAsRead, {"the output folder", "出力先フォルダ名"});
        const std::string prefix =
            ToFile(m_filePrefix, m_filePrefixAsRead, {"the file-name prefix", "ファイル名プレフィックス"});
        const std::string faceName =
            ToFile(m_numbering.m_numberFont.lfFaceName, m_faceNameAsRead, {"the font name", "フォント名"});
        std::vector<std::pair<std::string, std::string>> pages;
        for (std::uint32_t i = 0; i < m_pageCount; ++i) {
            const PageRecord& page = *m_pages[i];
            pages.emplace_back(
                ToFile(page.m_sourcePath, page.m_sourcePathAsRead, PageField(i, "source path", "元ファイル名")),
                ToFile(page.m_comment, page.m_commentAsRead, PageField(i, "comment", "コメント")));
        }

        archive.WriteString("1.0");
        archive.WriteString(folder);
        archive.WriteString(prefix);
        archive.WriteFloat(m_numbering.m_vertY);
        archive.WriteFloat(m_numbering.m_leftX);
        archive.WriteFloat(m_numbering.m_centerX);
        archive.WriteFloat(m_numbering.m_rightX);
        archive.WriteFloat(m_numbering.m_borderPercent);
        archive.WriteInt32(m_numbering.m_placementMode);
        archive.WriteInt32(m_numbering.m_pointSize);
        const LogFont& f = m_numbering.m_numberFont;
        archive.WriteInt32(f.lfHeight);
        archive.WriteInt32(f.lfWidth);
        archive.WriteInt32(f.lfEscapement);
        archive.WriteInt32(f.lfOrientation);
        archive.WriteInt32(f.lfWeight);
        for (std::uint8_t b : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                               f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
            archive.WriteByte(b);
        archive.WriteString(FaceNameField(faceName));
        archive.WriteUInt32(m_pageCount);
        for (const auto& [path, comment] : pages) {
            archive.WriteString(path);
            archive.WriteString(comment);
        }
        WritePlanExtension(archive, *this);
        return;
    }

    archive.ReadString(kMaxPlanStringBytes); // the version, whatever it says
    m_outputFolderAsRead = PathFromFile(archive, m_pathMappings).read;
    m_outputFolder = m_outputFolderAsRead.text;
    m_filePrefixAsRead = FromFile(archive);
    m_filePrefix = m_filePrefixAsRead.text;
    m_numbering.m_vertY = archive.ReadFloat();
    m_numbering.m_leftX = archive.ReadFloat();
    m_numbering.m_centerX = archive.ReadFloat();
    m_numbering.m_rightX = archive.ReadFloat();
    m_numbering.m_borderPercent = archive.ReadFloat();
    m_numbering.m_placementMode = archive.ReadInt32();
    m_numbering.m_pointSize = archive.ReadInt32();
    LogFont& f = m_numbering.m_numberFont;
    f.lfHeight = archive.ReadInt32();
    f.lfWidth = archive.ReadInt32();
    f.lfEscapement = archive.ReadInt32();
    f.lfOrientation = archive.ReadInt32();
    f.lfWeight = archive.ReadInt32();
    for (std::uint8_t* b : {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet, &f.lfOutPrecision,
                            &f.lfClipPrecision, &f.lfQuality, &f.lfPitchAndFamily})
        *b = archive.ReadByte();
    {
        // A long name is cut to the 31 bytes the field holds, on a character boundary.
        std::string stored = archive.ReadString(kMaxPlanStringBytes);
        stored.resize(std::min(stored.find('\0'), stored.size())); // the name ends at its first NUL
        const std::string bytes(FaceNameField(stored));
        m_faceNameAsRead = {Cp932ToUtf8Lenient(bytes), bytes};
        f.lfFaceName = m_faceNameAsRead.text;
    }
    const std::uint64_t countOffset = archive.Position();
    const std::uint32_t count = archive.ReadUInt32();
    if (count > kMaxPages)
        throw CException::Malformed(archive.FileName(), countOffset,
                                    "a page count of " + std::to_string(count) + " (at most 999)",
                                    "ページ数 " + std::to_string(count) + " (999 までのはず) ");
    m_pageCount = count;
    std::vector<TextAsRead> storedPaths(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        m_pages[i] = std::make_unique<PageRecord>();
        PageRecord& page = *m_pages[i];
        storedPaths[i] = FromFile(archive);
        page.m_commentAsRead = FromFile(archive, false);
        page.m_comment = page.m_commentAsRead.text;
    }
    // The page list is read whole before any page's file is looked for: one cut short opens
    // none. Each page's path is then found (its twin names looked up on disk) and its header
    // read, several pages at a time; each piece writes only its own page's record.
    ParallelFor(count, PlanThreads(count), [&](std::size_t i) {
        PageRecord& page = *m_pages[i];
        ReadPath path = ResolveReadPath(std::move(storedPaths[i]), m_pathMappings);
        page.m_sourcePathAsRead = std::move(path.read);
        page.m_sourcePath = page.m_sourcePathAsRead.text;
        page.m_pathNote = std::move(path.note);
        AnalysePage(static_cast<int>(i), std::chrono::milliseconds::zero());
    });
    std::vector<int> rows(count);
    for (std::uint32_t i = 0; i < count; ++i)
        rows[i] = static_cast<int>(i);
    AnalyseHeldPages(rows);
    ReadPlanExtension(archive, *this);
}

FileBound CFoliotagDoc::StoredFileBound() const
{
    return {"a plan file", "台割ファイル", kLargestPlanBytes};
}
