// SPDX-License-Identifier: MIT
#pragma once

#include "eps/Splice.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// ASCII85 data as the ASCII85Decode filter reads it: groups of five characters '!' to 'u'
// (four bytes each), 'z' for four zero bytes, white space anywhere, "~>" at the end, the last
// group shorter for fewer than four bytes.

// Where one group's characters lie in the text (from the text's start): from first to one past
// its last, white space between them included; 'z' is one character.
struct Ascii85Group {
    std::uint64_t first = 0, end = 0;
    std::uint8_t bytes = 4; // the bytes it stands for: 4, or 1 to 3 for the last group
    bool zero = false;      // written 'z'
};

struct Ascii85Data {
    std::vector<unsigned char> bytes;
    std::vector<Ascii85Group> groups;
    std::uint64_t end = 0; // one past the "~>"
    // The longest line of the text and the line end it uses, for text written anew.
    std::uint64_t lineWidth = 0;
    std::vector<unsigned char> lineEnd;
};

// The data of text (from the first data byte on), or nothing when it holds a byte no decoder
// accepts, a 'z' inside a group, a group beyond 2^32 or no "~>".
std::optional<Ascii85Data> DecodeAscii85(std::span<const unsigned char> text);

// The splices (offsets from the text's start) that make the text stand for changed instead of
// data.bytes. Of the same length: each group whose four bytes change is written again in its
// own characters' places (the white space between them kept), a 'z' one grows to five, an
// all-zero one is written "!!!!!", never 'z'; every other group stays as it is. Of another
// length: the groups before the first change stay, the rest is written anew, its lines as wide
// as the text's widest, with its line end, and "~>".
std::vector<Splice> Ascii85Splices(const Ascii85Data& data, std::span<const unsigned char> text,
                                   std::span<const unsigned char> changed);
