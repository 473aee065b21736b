// SPDX-License-Identifier: MIT
// Where one format's image lies in the page's bytes: read under a mask and written with masks.
// Each format is a room of its own file; RoomFor picks it.
#pragma once

#include "numbering/NumberMask.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class HexDigits;
class PageBytes;
struct ImageSite;
struct PageRecord;

// A number's mask with the corner of the region the compositing visits.
struct PlacedMask {
    NumberMask mask;
    int left = 0, top = 0;
};

class ImageRoom {
public:
    virtual ~ImageRoom() = default;
    // Whether the image under the mask's pixels (digits and halo) is darker than middle grey on
    // average. Rows the file no longer holds count as not dark; the compositing finds them missing.
    virtual bool DarkUnder(const NumberMask& mask) = 0;
    // The masks composited into the image; false with the errno value in error when the changed
    // bytes could not be read or written.
    virtual bool Composite(std::span<const PlacedMask> masks, int& error) = 0;
    // Why the room cannot write its image (data that does not decode, counts a copy of another
    // length cannot follow), in the list's words; empty while it can. Looked at before the
    // compositing and after one that failed, which then wrote nothing.
    virtual std::string Refusal() const { return {}; }
};

// What a room works on: the page's bytes, where its image lies, and the hex digits counted once.
struct RoomPlace {
    PageBytes& bytes;
    const ImageSite& site;
    const PageRecord& page;
    HexDigits& hex;
};

// The room of the site's format.
std::unique_ptr<ImageRoom> RoomFor(const RoomPlace& place);

// The rooms, one a file.
std::unique_ptr<ImageRoom> GreyRoom(const RoomPlace& place);
std::unique_ptr<ImageRoom> BinaryRoom(const RoomPlace& place);
std::unique_ptr<ImageRoom> HexRoom(const RoomPlace& place);
std::unique_ptr<ImageRoom> Ascii85Room(const RoomPlace& place);
std::unique_ptr<ImageRoom> JpegRoom(const RoomPlace& place);

// The rows and columns of the image some masks cover, as the compositing clips them.
struct Cover {
    long long x0, y0, x1, y1;
    std::vector<const PlacedMask*> masks;
};

// The covers of the masks in the order of their rows; masks whose rows meet share one, so that
// each byte is read and written once, in file order.
std::vector<Cover> JoinedCovers(std::span<const PlacedMask> masks, int width, int height);
