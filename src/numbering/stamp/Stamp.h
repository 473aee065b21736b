// SPDX-License-Identifier: MIT
// The stamp: a page's number drawn into the image bytes of its copy. StampPage is the one way in;
// the rest of this folder is private to it.
#pragma once

#include "numbering/Forecast.h"
#include "numbering/NumberMask.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

class CFoliotagDoc;
struct NumberingSettings;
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

// Where the stamp hands the bytes it changes when nothing is to be written: each range of the
// page's file, from its offset on, as it would be after the stamp, in increasing order.
using StampSink = std::function<void(std::uint64_t offset, std::span<const unsigned char> bytes)>;

// A copy of the page's file in memory, changed in place (the desktop's preview). With grows (the
// vector bytes views), a page whose copy changes length (ASCII85, JPEG) resizes it; without, such
// a page fails to be written (EFBIG).
struct StampInMemory {
    std::span<unsigned char> bytes;
    std::vector<unsigned char>* grows = nullptr;
};
// The file at the request's copyPath, opened without sharing and changed in place.
struct StampAtPath {};
// A page's copy: the image is searched and read through readFrom (the copy, or the source it was
// just copied from, holding the same bytes) and the changed bytes are written into writeTo with
// pwrite; size is the copy's size. A file read from that turns out shorter than size is never
// signalled: the copy is then read instead, or the image is past its end. keyword, when given,
// is the copy's own search of its bytes (its last occurrence, or nothing), not searched again.
struct StampIntoFile {
    int readFrom = -1;
    int writeTo = -1;
    std::uint64_t size = 0;
    std::optional<std::optional<std::uint64_t>> keyword;
};
// The hex digits of the bytes [from, to) of a page's file.
struct HexBlock {
    std::uint64_t from = 0, to = 0, digits = 0;
};
// What one reading of a page's whole file found, so that its stamp need not read it whole again:
// the keyword's last occurrence (or nothing) and, for ASCII hex data, the digits of its blocks
// from the file's start to its end, in order (CountHexBlocks).
struct PageSurvey {
    std::optional<std::uint64_t> keywordAt;
    std::vector<HexBlock> hexBlocks;
};
// The digits of bytes, which lie at offset in the file, added to blocks in the blocks the stamp
// counts by.
void CountHexBlocks(std::uint64_t offset, std::span<const unsigned char> bytes, std::vector<HexBlock>& blocks);

// Nothing written: the page's file is searched and read through readFrom (size bytes) and each
// range the stamp would write goes to sink. A file that gets shorter while it is read gives the
// past-the-end message; the messages name the source as the copy unless copyPath is given.
// With survey, the file is not searched or counted again.
struct StampToSink {
    int readFrom = -1;
    std::uint64_t size = 0;
    StampSink sink;
    const PageSurvey* survey = nullptr;
};
using StampTarget = std::variant<StampInMemory, StampAtPath, StampIntoFile, StampToSink>;

// One page's stamp: the page (the plan's record, or one the run made of the file it has just
// opened), the plan's settings, its index, its forecast (the numbers it carries), where the bytes
// are and go, and the copy's name in the messages.
struct StampRequest {
    const PageRecord& page;
    const NumberingSettings& settings;
    int row = 0;
    PageForecast forecast;
    StampTarget target;
    std::string copyPath;
    MaskMethod method = MaskMethod::Dilation;
};

struct StampOutcome {
    StampResult result = StampResult::Unchanged;
    // The message texts, in order (a failed open or write among them).
    std::vector<std::string> messages;
    // The errno value of a failure the system caused (font, memory, reading, writing), else 0.
    int code = 0;
    // The data keyword's last occurrence, once the stamp searched for it (it does not for a page
    // that carries no number), so that a reader of the image need not search again.
    std::optional<std::uint64_t> keywordAt;
    // The pixels the visible number's mask covers in the image (digits, halo and the mask's box
    // around them), whatever the image's layout or encoding; nothing when none is drawn.
    std::optional<PixelRect> numberArea;
    // The copy's size where the stamp changed its length (ASCII85 and JPEG pages), the counts
    // that depend on it written again; none where it keeps the source's.
    std::optional<std::uint64_t> copySize;

    bool Composited() const { return result == StampResult::Stamped; }
};

// Draws the request's page number into its bytes. Reads the request only, so pages may be
// stamped on several threads at once.
StampOutcome StampPage(const StampRequest& request);

// The request for page index row of the plan, with its forecast.
StampRequest RequestFor(const CFoliotagDoc& doc, int row, StampTarget target, std::string copyPath = {},
                        MaskMethod method = MaskMethod::Dilation);

// Offset of the first image byte after a keyword that starts at keywordOffset: the keyword,
// then its line end as a PostScript interpreter reads it (CR LF is one line end of two bytes,
// any other byte counts as one).
std::uint64_t DataStart(std::span<const unsigned char> bytes, std::uint64_t keywordOffset, std::size_t keywordLength);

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

namespace stamp_messages {
// The font's size could not be had (code: the errno value); the previews give it for a stamp
// that ran out of memory.
std::string Measure(int code);
} // namespace stamp_messages
