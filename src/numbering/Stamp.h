// SPDX-License-Identifier: MIT
#pragma once

#include "numbering/NumberMask.h"
#include "numbering/StampedNumber.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CFoliotagDoc;
struct PageRecord;
struct TextCoverage;

// What a stamp did to the copy: drew the number into it; left it as it was (a message says why,
// except where the keyword is empty or not in the file); or failed while writing the changed
// bytes, which leaves the copy incomplete.
enum class StampResult { Stamped, Unchanged, WriteFailed };

// How the halo is made: by dilating the text's coverage once (the way used), or literally,
// by drawing the text (2r + 1)^2 times into a mask the size of the image (kept to check the
// first against, and to measure).
enum class MaskMethod { Dilation, Literal };

// The text stamped on page index row, "%d" of its number (StampedNumber); none for a page that
// carries no number. The stamp, the proof sheet and the previews all take it from here.
std::optional<std::string> StampedText(const PageRecord& page, const NumberingSettings& settings, int row);

// The em height the number is drawn with: MulDiv(pointSize, -dpi, 720), negative for a positive
// point size.
int NumberFontHeight(int pointSizeTenths, int dpi);

// The horizontal percentage of page index row: the centre for mode 0; for a positive mode the
// left on even indexes (page numbers 1, 3, ...) and the right on odd ones; the other way round
// for a negative mode.
float PlacementPercent(const NumberingSettings& settings, int row);

// trunc(double(size div 100) * double(percent) + 0.5): the anchor along one side. A value
// beyond any image (or not a number) comes back far outside it, never as overflow.
long long AnchorFromPercent(int size, float percent);

// Where the text of page index row is drawn from so that it stands against the anchor x as the
// alignment (AlignmentOf) asks. Left, centre and right share one reference, the covered pixels
// (the ink): its left edge, centre or right edge at x, so outside-aligned facing pages mirror
// each other. A plan without an alignment option (left) keeps x, the pen position, as it always
// did.
long long AlignToAnchor(long long x, const NumberingSettings& settings, int row, const TextCoverage& text);

// The halo radius for a border percentage and line height: trunc(B * 0.01f * h + 0.5) in
// double precision, at least 1; 0 when no halo is drawn (B <= 0 or not a number).
long long HaloRadius(float borderPercent, int lineHeight);

// The part of the image the compositing visits, cut to the image (width x height): from the
// anchor (x, y), moved up and left by the halo radius r, to the bottom-right corner. Text rotated
// by escapement (tenths of a degree) reaches above or left of the anchor; the region then starts
// at the top-left of the text's box, moved by the radius, when that lies further up or left.
PixelRect NumberRegion(long long x, long long y, long long r, const TextCoverage& text, int escapement, int width,
                       int height);

// Offset of the first image byte after a keyword that starts at keywordOffset: the keyword,
// then its line end as a PostScript interpreter reads it (CR LF is one line end of two bytes,
// any other byte counts as one).
std::uint64_t DataStart(std::span<const unsigned char> bytes, std::uint64_t keywordOffset, std::size_t keywordLength);

// Draws page index row's number into bytes, a copy of the page's file in memory (named
// copyPath in the messages), as StampFile does to the file; the message texts it gives, in
// order. Reads doc only, so pages may be stamped on several threads at once; the desktop
// preview uses it on a copy of the file's bytes.
std::vector<std::string> StampBuffer(const CFoliotagDoc& doc, int row, std::span<unsigned char> bytes,
                                     const std::string& copyPath = {}, MaskMethod method = MaskMethod::Dilation);

// The keyword's last occurrence in a page's copy, found by the copy on its way (nothing: the
// keyword is not in it).
using FoundKeyword = std::optional<std::uint64_t>;

// The stamp of page index row into a page's file: the image is searched and read through
// readFrom (the copy, or the source it was just copied from, holding the same bytes) and the
// changed bytes are written into writeTo with pwrite; size is the copy's size. A file read
// from that turns out shorter than size is never signalled: the copy is then read instead,
// or the image is past its end. Adds the messages (a failed write's among them); code, when
// given, gets the errno value of a failure the system caused (font, memory, reading, writing),
// else 0. With found (the copy's own search of its size bytes), the keyword is not searched for
// again.
[[nodiscard]] StampResult StampInto(const CFoliotagDoc& doc, int row, int readFrom, int writeTo, std::uint64_t size,
                                    const std::string& copyPath, std::vector<std::string>& messages,
                                    MaskMethod method = MaskMethod::Dilation, int* code = nullptr,
                                    const FoundKeyword* found = nullptr);
// The same with the page read from record instead of the plan's record of row (a record the run
// made of the file it has just opened, which the plan's readers on other threads never see).
[[nodiscard]] StampResult StampInto(const PageRecord& record, const CFoliotagDoc& doc, int row, int readFrom,
                                    int writeTo, std::uint64_t size, const std::string& copyPath,
                                    std::vector<std::string>& messages, MaskMethod method = MaskMethod::Dilation,
                                    int* code = nullptr, const FoundKeyword* found = nullptr);

// The stamp of page index row on the file at copyPath: opened without sharing and changed in
// place through StampInto. The messages, in order (the open failure among them).
std::vector<std::string> StampFile(const CFoliotagDoc& doc, int row, const std::string& copyPath,
                                   MaskMethod method = MaskMethod::Dilation);

// Where the stamp hands the bytes it changes when nothing is to be written: each range of the
// page's file, from its offset on, as it would be after the stamp.
using StampSink = std::function<void(std::uint64_t offset, std::span<const unsigned char> bytes)>;

// The stamp of page index row worked out without writing anything: the page's file is searched
// and read through readFrom (size bytes) as StampInto reads it, and each range the stamp would
// write goes to sink instead, in increasing order. The messages as StampInto gives them (a file
// that gets shorter while it is read gives the past-the-end one); composited tells whether the
// stamp reached the image at all (a page whose keyword is empty or not in the file does not).
// The stamp's own messages name copyPath as the copy (the source when it is empty); keywordAt,
// when given, gets the offset of the data keyword's last occurrence once the stamp searched for
// it (it does not for a page that carries no number), so that a reader of the image need not
// search again. numberArea, when given, gets the pixels the visible number's mask covers in the
// image (digits, halo and the mask's box around them), whatever the image's layout or encoding;
// nothing when no visible number is drawn.
std::vector<std::string> StampToSink(const CFoliotagDoc& doc, int row, int readFrom, std::uint64_t size,
                                     const StampSink& sink, bool& composited, const std::string& copyPath = {},
                                     std::optional<std::uint64_t>* keywordAt = nullptr,
                                     std::optional<PixelRect>* numberArea = nullptr);

// The stamp's message texts.
namespace stamp_messages {
std::string Open(const std::string& path, int code);
std::string Mapping(const std::string& path, int code);
std::string View(const std::string& path, int code);
std::string Read(const std::string& path, int code);
std::string Write(const std::string& path, int code);
std::string Measure(int code);
std::string Encoding(const std::string& source, const std::string& copy);
std::string Colour(const std::string& source, const std::string& copy);
std::string Layout(const std::string& source, const std::string& copy, int blockSize, int padChannels, int width);
std::string InHeader(const std::string& source, const std::string& copy, const std::string& keyword);
std::string PastEnd(const std::string& source, const std::string& copy);
std::string Mask(const std::string& source, const std::string& copy, int code);
std::string Depth(const std::string& source, const std::string& copy, int bits, bool allFormats = false);
// A page whose samples cannot be told apart or written in place (the reason given, in the list's
// words).
std::string Decode(const std::string& source, const std::string& copy, const std::string& reason);
} // namespace stamp_messages
