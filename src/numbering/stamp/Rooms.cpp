// SPDX-License-Identifier: MIT
#include "numbering/ImageSite.h"
#include "numbering/stamp/ImageRoom.h"

#include <algorithm>

// Chooses the room that handles an image's data and works out which stretches of the image the
// masks touch. The site's flags are tested in order and the first one set decides, with GreyRoom
// left when none is. JoinedCovers cuts each mask to the image and merges those that share rows, so
// that a room can read and write such rows once for several masks.
std::unique_ptr<ImageRoom> RoomFor(const RoomPlace& place)
{
    // A new format is a room of its own file and a line here (and its site in LocateImage).
    if (place.site.jpeg)
        return JpegRoom(place);
    if (place.site.ascii85)
        return Ascii85Room(place);
    if (place.site.hex)
        return HexRoom(place);
    if (place.site.general)
        return BinaryRoom(place);
    return GreyRoom(place);
}

std::vector<Cover> JoinedCovers(std::span<const PlacedMask> masks, int width, int height)
{
    std::vector<Cover> covers;
    // Covers point at the caller's masks, which must outlive them; masks with nothing inside the
    // image get no cover.
    for (const PlacedMask& placed : masks) {
        const NumberMask& mask = placed.mask;
        if (mask.Empty())
            continue;
        const long long x0 = std::max({static_cast<long long>(placed.left), 0ll, mask.left});
        const long long y0 = std::max({static_cast<long long>(placed.top), 0ll, mask.top});
        const long long x1 = std::min(static_cast<long long>(width), mask.left + mask.width);
        const long long y1 = std::min(static_cast<long long>(height), mask.top + mask.height);
        if (x1 > x0 && y1 > y0)
            covers.push_back({x0, y0, x1, y1, {&placed}});
    }
    // Sorted by first row, because the loop below compares each cover only with the last joined
    // one.
    std::sort(covers.begin(), covers.end(), [](const Cover& a, const Cover& b) { return a.y0 < b.y0; });
    std::vector<Cover> joined;
    for (Cover& cover : covers) {
        // Rows 10 to 20 and 15 to 30 join into 10 to 30, but a cover starting at 20 stays apart,
        // as y1 is exclusive.
        if (!joined.empty() && cover.y0 < joined.back().y1) {
            Cover& last = joined.back();
            // The joined columns can be wider than each single mask.
            last.x0 = std::min(last.x0, cover.x0);
            last.x1 = std::max(last.x1, cover.x1);
            last.y1 = std::max(last.y1, cover.y1);
            last.masks.insert(last.masks.end(), cover.masks.begin(), cover.masks.end());
        } else {
            joined.push_back(std::move(cover));
        }
    }
    return joined;
}
