// SPDX-License-Identifier: MIT
// LoadSettings over arbitrary bytes. Every file loads (nothing is reported), the face name
// fits its 32-byte field, and once exported a file's settings survive export and load again.

#include "FuzzSupport.h"

#include "framework/Cp932.h"
#include "framework/ScriptedHost.h"
#include "plan/CFoliotagDoc.h"

#include <bit>
#include <unistd.h>

namespace {

std::uint32_t Bits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

void CheckFace(const CFoliotagDoc& doc)
{
    const std::string& face = doc.m_numbering.m_numberFont.lfFaceName;
    FUZZ_CHECK(face.find('\0') == std::string::npos);
    FUZZ_CHECK(IsValidUtf8(face));
    if (const auto bytes = Utf8ToCp932(face))
        FUZZ_CHECK(bytes->size() < LogFont::kFaceNameBytes);
    else
        FUZZ_CHECK(face.size() < LogFont::kFaceNameBytes);
}

// The profile reader drops blanks around a value and one pair of enclosing quotes, so a face
// name shaped like that reads back without them; every other setting must come back as is.
bool FaceReadsBackAsWritten(const std::string& face)
{
    if (face.empty())
        return true;
    const char first = face.front();
    const char last = face.back();
    return first != ' ' && first != '\t' && last != ' ' && last != '\t' && !(first == '"' && last == '"');
}

void CheckSame(const CFoliotagDoc& a, const CFoliotagDoc& b)
{
    FUZZ_CHECK(a.m_numbering.m_placementMode == b.m_numbering.m_placementMode);
    FUZZ_CHECK(Bits(a.m_numbering.m_vertY) == Bits(b.m_numbering.m_vertY));
    FUZZ_CHECK(Bits(a.m_numbering.m_leftX) == Bits(b.m_numbering.m_leftX));
    FUZZ_CHECK(Bits(a.m_numbering.m_centerX) == Bits(b.m_numbering.m_centerX));
    FUZZ_CHECK(Bits(a.m_numbering.m_rightX) == Bits(b.m_numbering.m_rightX));
    FUZZ_CHECK(Bits(a.m_numbering.m_borderPercent) == Bits(b.m_numbering.m_borderPercent));
    FUZZ_CHECK(a.m_numbering.m_pointSize == b.m_numbering.m_pointSize);
    FUZZ_CHECK(a.m_numbering.m_numberOffset == b.m_numbering.m_numberOffset);
    FUZZ_CHECK(a.m_numbering.m_numberAlign == b.m_numbering.m_numberAlign);
    FUZZ_CHECK(a.m_numbering.m_namesByNumber == b.m_numbering.m_namesByNumber);
    LogFont fa = a.m_numbering.m_numberFont;
    LogFont fb = b.m_numbering.m_numberFont;
    if (!FaceReadsBackAsWritten(fa.lfFaceName))
        fa.lfFaceName = fb.lfFaceName;
    FUZZ_CHECK(fa == fb);
}

void Export(const CFoliotagDoc& doc, const std::string& path)
{
    ::unlink(path.c_str());
    doc.WriteSettings(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string input = fuzz::ScratchFile("input.non");
    static const std::string first = fuzz::ScratchFile("first.non");
    static const std::string second = fuzz::ScratchFile("second.non");
    fuzz::PutFile(input, data, size);

    ScriptedHost host;
    CFoliotagDoc doc(host);
    doc.SetModifiedFlag(false);
    doc.LoadSettings(input);
    FUZZ_CHECK(doc.IsModified());
    FUZZ_CHECK(host.messages.empty());
    CheckFace(doc);
    FUZZ_CHECK(fuzz::GetFile(input) == std::string_view(reinterpret_cast<const char*>(data), size));

    // Every export writes a file fsync'ed key by key: fuzzing checks a sample of the inputs.
    if (!fuzz::Sampled(data, size, 16))
        return 0;
    Export(doc, first);
    CFoliotagDoc once(host);
    once.LoadSettings(first);
    CheckFace(once);
    Export(once, second);
    CFoliotagDoc twice(host);
    twice.LoadSettings(second);
    CheckSame(once, twice);
    return 0;
}
