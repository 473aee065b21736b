// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>
#include <vector>

struct PageRecord;

// The image data of a page whose copy the stamp writes anew (ASCII85 or JPEG data, binary or in
// ASCII85) as the binary data bytes of the page's layout (PageImageLayout), for the proof and the
// previews to show as they show binary pages; data is the file from the first data byte on. None
// when it does not decode, or holds too few bytes for the image.
std::optional<std::vector<unsigned char>> DecodedImage(const PageRecord& page, std::span<const unsigned char> data);
