// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>

class BlockReader;
struct PageRecord;

// Where an analysed page's image data lies in its file, found once with the header so that
// the list can tell, without reading the page again, whether the stamp will find the image
// whole: the file's size, the first image byte after the data keyword, the end of the
// %ImageData: line and, for ASCII hex data, how many hex digits follow the data start.
//
// The keyword that opens the data is the one after the "%%BeginBinary" comment that follows
// %ImageData:, where every Photoshop page has it: its first occurrence there stands right before
// the image bytes. A page without that comment, or without the keyword after it, is searched
// backward from its end as the stamp searches it.
void ReadDataSite(PageRecord& page, BlockReader& file, std::optional<std::uint64_t> imageData);

// The first image byte after a keyword whose last byte is followed by after (the bytes that
// follow it, as many as the file holds of two): the keyword's line end, CR LF counted whole, any
// other single byte counted as one.
std::uint64_t DataStartAfterKeyword(std::uint64_t keywordEnd, std::span<const unsigned char> after);

// Where the header's text ends as far as the image data is concerned: one past the line of the
// file's first %ImageData: comment (its line end, CR LF counted whole), or past the line of the
// "%%BeginBinary" comment that follows it, where there is one; no image byte comes before it.
// None without %ImageData:.
std::optional<std::uint64_t> HeaderEndIn(BlockReader& file);
std::optional<std::uint64_t> HeaderEndIn(std::span<const unsigned char> bytes);

// The bytes of the image data as the stamp's layout counts them, for the page's colour kind:
// one byte a sample for grey, RGB and CMYK, one bit for a bitmap; nothing when no layout fits.
std::optional<std::uint64_t> ImageDataBytes(const PageRecord& page);

// Whether ASCII85 or JPEG data from dataStart on ends in the file: a binary JPEG stream (its SOI
// marker first) is taken as it stands, ASCII85 text must reach its "~>".
bool TextDataEnds(BlockReader& file, std::uint64_t dataStart);

// The hex digits of the file from dataStart on, counting no further than limit.
std::uint64_t CountHexDigits(BlockReader& file, std::uint64_t dataStart, std::uint64_t limit);
