// SPDX-License-Identifier: MIT
// The plan load over arbitrary bytes. A load either succeeds or throws one CException naming
// the file; a plan that loads holds no NUL in its texts, saves again without complaint and
// reloads to the same plan.

#include "FuzzSupport.h"

#include "framework/Archive.h"
#include "framework/CException.h"
#include "framework/Cp932.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"

#include <bit>
#include <cstring>

namespace {

constexpr const char* kName = "fuzzed.dai";

std::uint32_t Bits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

void CheckSlots(const CFoliotagDoc& doc)
{
    FUZZ_CHECK(doc.m_pageCount <= CFoliotagDoc::kMaxPages);
    for (std::uint32_t i = 0; i < CFoliotagDoc::kMaxPages; ++i)
        if (doc.m_pages[i])
            FUZZ_CHECK(i < doc.m_pageCount);
}

void CheckSame(const CFoliotagDoc& a, const CFoliotagDoc& b)
{
    FUZZ_CHECK(a.m_outputFolder == b.m_outputFolder);
    FUZZ_CHECK(a.m_filePrefix == b.m_filePrefix);
    FUZZ_CHECK(Bits(a.m_numbering.m_vertY) == Bits(b.m_numbering.m_vertY));
    FUZZ_CHECK(Bits(a.m_numbering.m_leftX) == Bits(b.m_numbering.m_leftX));
    FUZZ_CHECK(Bits(a.m_numbering.m_centerX) == Bits(b.m_numbering.m_centerX));
    FUZZ_CHECK(Bits(a.m_numbering.m_rightX) == Bits(b.m_numbering.m_rightX));
    FUZZ_CHECK(Bits(a.m_numbering.m_borderPercent) == Bits(b.m_numbering.m_borderPercent));
    FUZZ_CHECK(a.m_numbering.m_placementMode == b.m_numbering.m_placementMode);
    FUZZ_CHECK(a.m_numbering.m_pointSize == b.m_numbering.m_pointSize);
    FUZZ_CHECK(a.m_numbering.m_numberFont == b.m_numbering.m_numberFont);
    FUZZ_CHECK(a.m_numbering.m_numberOffset == b.m_numbering.m_numberOffset);
    FUZZ_CHECK(a.m_numbering.m_numberAlign == b.m_numbering.m_numberAlign);
    FUZZ_CHECK(a.m_numbering.m_namesByNumber == b.m_numbering.m_namesByNumber);
    FUZZ_CHECK(a.m_pageCount == b.m_pageCount);
    for (std::uint32_t i = 0; i < a.m_pageCount; ++i) {
        FUZZ_CHECK(a.m_pages[i]->m_unnumbered == b.m_pages[i]->m_unnumbered);
        FUZZ_CHECK(a.m_pages[i]->m_sourcePath == b.m_pages[i]->m_sourcePath);
        FUZZ_CHECK(a.m_pages[i]->m_comment == b.m_pages[i]->m_comment);
    }
}

std::string Store(CFoliotagDoc& doc)
{
    CArchive archive;
    doc.Serialize(archive); // a plan that loaded must save: any throw here aborts the run
    return archive.Buffer();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ScriptedHost host;
    CFoliotagDoc doc(host);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        CArchive archive(bytes, kName);
        doc.Serialize(archive);
        FUZZ_CHECK(archive.Position() <= size);
    } catch (const CException& e) {
        FUZZ_CHECK(e.File() == kName);
        FUZZ_CHECK(std::strncmp(e.what(), kName, std::strlen(kName)) == 0);
        FUZZ_CHECK(!e.Offset() || *e.Offset() <= size);
        CheckSlots(doc);
        return 0;
    }

    CheckSlots(doc);
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i)
        FUZZ_CHECK(doc.m_pages[i] != nullptr);
    const std::string& face = doc.m_numbering.m_numberFont.lfFaceName;
    FUZZ_CHECK(face.find('\0') == std::string::npos);
    // Stored names end at their first NUL, so none reaches a file name; a comment keeps every
    // byte, NUL included.
    FUZZ_CHECK(doc.m_outputFolder.find('\0') == std::string::npos);
    FUZZ_CHECK(doc.m_filePrefix.find('\0') == std::string::npos);
    for (std::uint32_t i = 0; i < doc.m_pageCount; ++i)
        FUZZ_CHECK(doc.m_pages[i]->m_sourcePath.find('\0') == std::string::npos);
    // Bytes that are not Shift-JIS show as replacement marks and are kept as they were read.
    FUZZ_CHECK(face == doc.m_faceNameAsRead.text);
    FUZZ_CHECK(doc.m_faceNameAsRead.bytes.size() < LogFont::kFaceNameBytes);
    FUZZ_CHECK(IsValidUtf8(face));
    FUZZ_CHECK(host.messages.empty());

    // Saving and reloading is most of a run's cost: fuzzing checks a sample.
    if (!fuzz::Sampled(data, size, 4))
        return 0;
    const std::string stored = Store(doc);
    CFoliotagDoc again(host);
    CArchive reload(stored, "again.dai");
    again.Serialize(reload);
    FUZZ_CHECK(reload.Position() == stored.size());
    CheckSame(doc, again);
    FUZZ_CHECK(Store(again) == stored);
    return 0;
}
