// SPDX-License-Identifier: MIT
#include "framework/Archive.h"
#include "framework/CException.h"
#include "framework/Cp932.h"
#include "plan/CFoliotagDoc.h"

#include <algorithm>

namespace {

// Text held as UTF-8 goes to the file as CP932; what CP932 cannot hold is refused before a
// byte is written.
struct Field {
    // Goes into the exception's own message, while the Japanese wording goes into the text
    // attached with WithText; ToFile builds both from the same Field so that they name the same
    // item.
    std::string english;
    std::string japanese;
};

// Gives the CP932 bytes of a text, or throws with the whole text quoted so that the user can find
// the character to change. Serialize calls it for every text before its first write, so the throw
// comes while the archive is still untouched.
std::string ToFile(const std::string& text, const Field& what)
{
    if (auto bytes = Utf8ToCp932(text))
        return *std::move(bytes);
    throw CException(what.english + " holds characters that a plan file cannot store (Shift-JIS): \"" + text +
                     "\"; change it and save again")
        .WithText(what.japanese + "に台割ファイルに保存できない (シフトJISにない) 文字があります:「" + text +
                  "」\n直してから保存し直してください。");
}

// Reads one stored string, cuts it at its first NUL and converts it to UTF-8. For the bytes "ab",
// NUL, "cd" the find gives 2 and "ab" stays; without a NUL it gives npos, and the min keeps the
// full size.
std::string FromFile(CArchive& archive)
{
    // Taken before the read, so that the error points at where the string begins and not at what
    // follows it.
    const std::uint64_t start = archive.Position();
    std::string bytes = archive.ReadString();
    // A stored text ends at its first NUL, as the font name does: a NUL inside a folder or a
    // prefix would otherwise cut the output's path short.
    bytes.resize(std::min(bytes.find('\0'), bytes.size()));
    if (auto text = Cp932ToUtf8(bytes))
        return *std::move(text);
    throw CException(archive.FileName() + ": not a valid plan file: a text that is not Shift-JIS at byte " +
                         std::to_string(start),
                     archive.FileName(), start)
        .WithText(MalformedText(archive.FileName(), "シフトJISでない文字列", start));
}

// Names a page's text for ToFile's message. The index counts from 0 and the message from 1, so
// index 4 reads "page 5: the comment".
Field PageField(std::uint32_t index, const char* field, const char* japanese)
{
    return {"page " + std::to_string(index + 1) + ": the " + field,
            "ページ " + std::to_string(index + 1) + " の" + japanese};
}

} // namespace

// Writes or reads the plan, depending on the archive's direction. The file has no field names,
// only an order, so the two halves must list the same fields with the same types in the same
// order; a field moved in one half alone shifts everything read after it.
void CFoliotagDoc::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        // Everything is converted first, so a refusal leaves nothing half written.
        const std::string folder = ToFile(m_outputFolder, {"the output folder", "出力先フォルダ名"});
        const std::string prefix = ToFile(m_filePrefix, {"the file-name prefix", "ファイル名プレフィックス"});
        const std::string faceName = ToFile(m_numberFont.lfFaceName, {"the font name", "フォント名"});
        // Holds each page's converted path and comment until the write loop below, which therefore
        // has no conversion left that could fail.
        std::vector<std::pair<std::string, std::string>> pages;
        for (std::uint32_t i = 0; i < m_pageCount; ++i)
            pages.emplace_back(ToFile(m_pages[i]->m_sourcePath, PageField(i, "source path", "元ファイル名")),
                               ToFile(m_pages[i]->m_comment, PageField(i, "comment", "コメント")));

        archive.WriteString("1.0");
        archive.WriteString(folder);
        archive.WriteString(prefix);
        // From here to the last font byte the fields have a fixed size: five floats, seven 32-bit
        // integers and eight single bytes, 20 + 28 + 8 = 56 bytes, the 56 that kLargestPlanBytes
        // counts.
        archive.WriteFloat(m_vertY);
        archive.WriteFloat(m_leftX);
        archive.WriteFloat(m_centerX);
        archive.WriteFloat(m_rightX);
        archive.WriteFloat(m_borderPercent);
        archive.WriteInt32(m_placementMode);
        archive.WriteInt32(m_pointSize);
        const LogFont& f = m_numberFont;
        archive.WriteInt32(f.lfHeight);
        archive.WriteInt32(f.lfWidth);
        archive.WriteInt32(f.lfEscapement);
        archive.WriteInt32(f.lfOrientation);
        archive.WriteInt32(f.lfWeight);
        for (std::uint8_t b : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                               f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
            archive.WriteByte(b);
        // The limit is in CP932 bytes, so the cut comes after the conversion. A name of 20
        // two-byte characters is 40 bytes and is cut to 30, since byte 31 would be half a
        // character.
        archive.WriteString(CutCp932(faceName, LogFont::kFaceNameBytes - 1));
        archive.WriteUInt32(m_pageCount);
        for (const auto& [path, comment] : pages) {
            archive.WriteString(path);
            archive.WriteString(comment);
        }
        return;
    }

    // The string still has to be read to bring the archive to the folder that follows.
    archive.ReadString(); // the version, whatever it says
    m_outputFolder = FromFile(archive);
    m_filePrefix = FromFile(archive);
    m_vertY = archive.ReadFloat();
    m_leftX = archive.ReadFloat();
    m_centerX = archive.ReadFloat();
    m_rightX = archive.ReadFloat();
    m_borderPercent = archive.ReadFloat();
    m_placementMode = archive.ReadInt32();
    m_pointSize = archive.ReadInt32();
    LogFont& f = m_numberFont;
    f.lfHeight = archive.ReadInt32();
    f.lfWidth = archive.ReadInt32();
    f.lfEscapement = archive.ReadInt32();
    f.lfOrientation = archive.ReadInt32();
    f.lfWeight = archive.ReadInt32();
    // The same eight bytes in the same order as the storing half, through pointers so that the
    // loop can assign them.
    for (std::uint8_t* b : {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet, &f.lfOutPrecision,
                            &f.lfClipPrecision, &f.lfQuality, &f.lfPitchAndFamily})
        *b = archive.ReadByte();
    {
        const std::uint64_t start = archive.Position();
        // A long name is cut to the 31 bytes the field holds, on a character boundary.
        std::string stored = archive.ReadString();
        // Must come before the cut to 31 bytes, so that bytes after the NUL neither count towards
        // the limit nor reach the conversion.
        stored.resize(std::min(stored.find('\0'), stored.size())); // the name ends at its first NUL
        const auto name = Cp932ToUtf8(CutCp932(stored, LogFont::kFaceNameBytes - 1));
        if (!name)
            throw CException(archive.FileName() +
                                 ": not a valid plan file: a font name that is not Shift-JIS at byte " +
                                 std::to_string(start),
                             archive.FileName(), start)
                .WithText(MalformedText(archive.FileName(), "シフトJISでないフォント名", start));
        f.lfFaceName = *name;
    }
    // Kept for the error below, which gives the place of the count itself.
    const std::uint64_t countOffset = archive.Position();
    const std::uint32_t count = archive.ReadUInt32();
    // Checked before the count is taken over and before any page record is made, since the loop
    // below indexes m_pages by it.
    if (count > kMaxPages)
        throw CException(archive.FileName() + ": not a valid plan file: a page count of " + std::to_string(count) +
                             " (at most 999) at byte " + std::to_string(countOffset),
                         archive.FileName(), countOffset)
            .WithText(MalformedText(archive.FileName(), "ページ数 " + std::to_string(count) + " (999 までのはず) ",
                                    countOffset));
    m_pageCount = count;
    for (std::uint32_t i = 0; i < count; ++i) {
        m_pages[i] = std::make_unique<PageRecord>();
        m_pages[i]->m_sourcePath = FromFile(archive);
        m_pages[i]->m_comment = FromFile(archive);
        // Comes after the page's path is set, because the analysis is asked for by row and works
        // on the record stored there.
        AnalysePage(static_cast<int>(i));
    }
}
