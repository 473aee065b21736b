// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>

// How the samples of a page beyond grey are drawn, read from the PostScript that draws them:
// as PostScript's default Decode maps them (0 is black in DeviceGray and DeviceRGB, no ink in
// DeviceCMYK), inverted (a Decode of 1 0 pairs), or not readable, which no stamp may guess.
enum SampleDecode : std::int32_t { DecodeUnread = -1, DecodeDirect = 0, DecodeInverted = 1 };

// The decode of an image of the colour kind (ColorKind: bitmap, RGB or CMYK) drawn by the header
// text given: the last "/Decode [...]" with two numbers a colour channel, in a colour space that
// the text sets ("/DeviceGray", "/DeviceRGB", "/DeviceCMYK"), or without a Decode the level 1
// operator "3 colorimage" or "4 colorimage" (which takes the default). A bitmap needs both its
// DeviceGray and its Decode. Anything else is unread.
SampleDecode ReadSampleDecode(std::span<const unsigned char> header, std::int32_t colorKind);

// Whether the header names the plate files of a DCS page, whose image is only a preview of them.
bool NamesPlateFiles(std::span<const unsigned char> header);

// Whether the header reads the image data with readhexstring: ASCII hex, whatever %ImageData:
// says (Pillow's writer marks its hex data as binary).
bool ReadsHexData(std::span<const unsigned char> header);

// Why a page of the colour kind with that decode cannot be numbered, in the list's words; empty
// when it can.
std::string DecodeRefusal(std::int32_t colorKind, std::int32_t decode);
