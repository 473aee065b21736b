// SPDX-License-Identifier: MIT
// How an image's data bytes are written in the file: binary, or a text encoding of them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class DataCoding {
public:
    virtual ~DataCoding() = default;
    // The file range [from, to) that holds data bytes [d0, d1); nothing when the file ends first.
    virtual std::optional<std::pair<std::uint64_t, std::uint64_t>> Locate(std::uint64_t d0, std::uint64_t d1) = 0;
    // The bytes read from that range decoded into the d1 - d0 data bytes.
    virtual void Decode(const std::vector<unsigned char>& raw, std::vector<unsigned char>& data) = 0;
    // The data bytes written back into the bytes read, which keep their length.
    virtual void Encode(std::vector<unsigned char>& raw, const std::vector<unsigned char>& data) = 0;
};
