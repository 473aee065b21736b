// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

// Bytes of a page's file replaced by others, perhaps of another length: length bytes from
// offset on become bytes.
struct Splice {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::vector<unsigned char> bytes;

    std::int64_t Growth() const { return static_cast<std::int64_t>(bytes.size()) - static_cast<std::int64_t>(length); }
};
