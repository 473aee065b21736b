// SPDX-License-Identifier: MIT
#include "eps/PageRecord.h"

#include <ostream>

// Puts a record's analysed numbers and flags back to the defaults its members are declared with,
// and writes a record out as one line of text for failed comparisons. The two member lists are
// kept by hand while equality is defaulted, so a new member takes part in comparisons at once but
// reaches the reset and the printout only when added here. The unnumbered mark, the path note and
// the as-read texts keep their values through a reset.
void PageRecord::ResetAnalysis()
{
    m_processable = 0;
    m_encoding = -1;
    m_creatorKind = -1;
    m_dpi = -1;
    m_colorKind = -1;
    m_imageMode = -1;
    m_bitsPerChannel = -1;
    m_heightPixels = -1;
    m_widthPixels = -1;
    m_newlineKind = -1;
    m_heightInches = -1.0f;
    m_widthInches = -1.0f;
    m_padChannels = -1;
    m_blockSize = -1;
    m_sampleDecode = -1;
    m_plateFiles = 0;
    m_readsHex = 0;
    m_readError = 0;
    m_fileSize = 0;
    // Offset 0 is a real position in a file, so absence needs -1.
    m_dataStart = -1;
    m_headerEnd = -1;
    m_hexDigits = 0;
    m_dataEnds = 0;
}

// The int casts matter because a stream prints a uint8_t as a character, so a flag of 0 would come
// out as a NUL byte.
void PrintTo(const PageRecord& page, std::ostream* out)
{
    *out << "{processable " << int(page.m_processable) << ", encoding " << page.m_encoding << ", creatorKind "
         << page.m_creatorKind << ", heightInches " << page.m_heightInches << ", widthInches " << page.m_widthInches
         << ", dpi " << page.m_dpi << ", colorKind " << page.m_colorKind << ", dataKeyword \"" << page.m_dataKeyword
         << "\", imageMode " << page.m_imageMode << ", bitsPerChannel " << page.m_bitsPerChannel << ", heightPixels "
         << page.m_heightPixels << ", widthPixels " << page.m_widthPixels << ", sourcePath \"" << page.m_sourcePath
         << "\", comment \"" << page.m_comment << "\", creator \"" << page.m_creator << "\", newlineKind "
         << page.m_newlineKind << ", padChannels " << page.m_padChannels << ", blockSize " << page.m_blockSize
         << ", sampleDecode " << page.m_sampleDecode << ", plateFiles " << int(page.m_plateFiles) << ", readsHex "
         << int(page.m_readsHex) << ", sourcePathAsRead \"" << page.m_sourcePathAsRead.text << "\", commentAsRead \""
         << page.m_commentAsRead.text << "\", unnumbered " << int(page.m_unnumbered) << ", pathNote \""
         << page.m_pathNote << "\", fileSize " << page.m_fileSize << ", dataStart " << page.m_dataStart
         << ", headerEnd " << page.m_headerEnd << ", hexDigits " << page.m_hexDigits << ", dataEnds "
         << int(page.m_dataEnds) << "}";
}
