// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The limits of a plan file's fields and, from them, the largest plan file: one that is larger
// is no plan and is refused by its size before a byte of it is read.

// The most pages a plan holds (CFoliotagDoc::kMaxPages).
inline constexpr std::uint64_t kPlanPages = 999;
// The most bytes of every string: the version, the folder, the prefix, the face name and each
// page's path and comment. A Windows path of 32767 characters takes at most 65534 bytes.
inline constexpr std::uint32_t kMaxPlanStringBytes = 65535;
// A string's room in the file: its longest length prefix (FF, FFFF, 4 bytes), then its bytes.
inline constexpr std::uint64_t kMaxPlanStringRoom = 7 + kMaxPlanStringBytes;
// The options block's fields known here at their largest: version 1's head and an index for
// every page, version 2's byte, version 3's fields and version 4's.
inline constexpr std::uint64_t kMaxKnownOptionBytes = 13 + 4 * kPlanPages + 1 + 15 + 25;
// The bytes after them that a later version wrote, kept for the save.
inline constexpr std::uint64_t kMaxKeptOptionBytes = std::uint64_t{1} << 20;
// The block: its tag ("Foliotag options" with its one-byte length), version, length and fields.
inline constexpr std::uint64_t kMaxOptionsBlockRoom = 17 + 4 + 4 + kMaxKnownOptionBytes + kMaxKeptOptionBytes;
// The version, folder and prefix strings, the 56 bytes of the placement and the font, the face
// name, the page count, a path and a comment for every page, and the options block.
inline constexpr std::uint64_t kLargestPlanBytes =
    3 * kMaxPlanStringRoom + 56 + kMaxPlanStringRoom + 4 + 2 * kPlanPages * kMaxPlanStringRoom + kMaxOptionsBlockRoom;
