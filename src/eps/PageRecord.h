// SPDX-License-Identifier: MIT
#pragma once

#include "framework/Cp932.h"

#include <cstdint>
#include <iosfwd>
#include <string>

// Which program wrote the file.
enum CreatorKind : std::int32_t { CreatorFanfare = 0, CreatorPhotoshop = 1 };
// Colour mode from the mode and bit depth of %ImageData:.
enum ColorKind : std::int32_t { ColorBitmap = 0, ColorGrey = 1, ColorRgb = 2, ColorCmyk = 3 };
// Field 7 of %ImageData:; any other number is kept as read and counts as unrecognised.
enum EncodingKind : std::int32_t {
    EncodingBinary = 1,
    EncodingAscii = 2,
    EncodingJpegLow = 3,
    EncodingJpegMedium = 4,
    EncodingJpegHigh = 5,
    EncodingJpegMaximum = 6,
    EncodingAscii85 = 7
};
// The line end after the "EPSF" marker.
enum NewlineKind : std::int32_t { NewlineCrLf = 0, NewlineCr = 1, NewlineLf = 2 };

constexpr std::int32_t kUndetermined = -1;

// One page of the plan. -1 and -1.0 in an analysed member mean "not determined". Only the
// source path and the comment are stored in the plan file; the rest comes from the analysis.
struct PageRecord {
    std::uint8_t m_processable = 0;
    std::int32_t m_encoding = -1;
    std::int32_t m_creatorKind = -1;
    float m_heightInches = -1.0f;
    float m_widthInches = -1.0f;
    std::int32_t m_dpi = -1;
    std::int32_t m_colorKind = -1;
    std::string m_dataKeyword;
    std::int32_t m_imageMode = -1;
    std::int32_t m_bitsPerChannel = -1;
    std::int32_t m_heightPixels = -1;
    std::int32_t m_widthPixels = -1;
    std::string m_sourcePath;
    std::string m_comment;
    std::string m_creator;
    std::int32_t m_newlineKind = -1;
    // Fields 5 (pad channels) and 6 (block size) of %ImageData:, which give the layout of the
    // image rows: each grey row is followed by pad rows of the same width.
    std::int32_t m_padChannels = -1;
    std::int32_t m_blockSize = -1;
    // For bitmap, RGB and CMYK pages: how the prolog draws the samples (SampleDecode), and
    // whether the header names DCS plate files. Never stored; read by the analysis.
    std::int32_t m_sampleDecode = -1;
    std::uint8_t m_plateFiles = 0;
    // The prolog reads the data with readhexstring (ASCII hex, whatever field 7 says).
    std::uint8_t m_readsHex = 0;
    // The plan file's bytes of the source path and the comment with the texts they gave, so
    // that what is not edited is written back exactly as it was read.
    TextAsRead m_sourcePathAsRead;
    TextAsRead m_commentAsRead;
    // "ノンブルなし": the page is copied and never stamped. Kept in the plan's extension block.
    std::uint8_t m_unnumbered = 0;
    // Why the analysis could not read the file (an errno value: missing, held by another
    // program past the wait, out of descriptors or memory, a read error), 0 when it read it.
    // What was not read says nothing of the page, so no rule takes or refuses it on that.
    std::int32_t m_readError = 0;
    // Why the stored path names no file here (a Windows path no mapping covers, a name that
    // matches several files but for letter case), in the list's words; empty otherwise. Set
    // when the path is looked up, never stored.
    std::string m_pathNote;
    // Where the image data lies in the file, as the analysis found it (DataSite.h): the file's
    // size, the first image byte after the data keyword (-1 when the keyword is not in the
    // file), the end of the %ImageData: line (-1 without one) and, for ASCII hex data, the hex
    // digits from the data start on, counted no further than the image needs. Never stored.
    std::uint64_t m_fileSize = 0;
    std::int64_t m_dataStart = -1;
    std::int64_t m_headerEnd = -1;
    std::uint64_t m_hexDigits = 0;
    // For ASCII85 and JPEG data: whether it ends in the file (its "~>", or a binary JPEG stream,
    // which the stamp reads to its end itself). Never stored.
    std::uint8_t m_dataEnds = 0;

    // Every analysed number back to its initial value; the four strings stay as they are.
    void ResetAnalysis();

    bool operator==(const PageRecord&) const = default;
};

// Every member by name, so that a failed comparison of two records says which member differs
// (GoogleTest finds it by its name).
void PrintTo(const PageRecord& page, std::ostream* out);
