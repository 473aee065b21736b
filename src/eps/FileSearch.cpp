// SPDX-License-Identifier: MIT
#include "eps/FileSearch.h"

#include "eps/ScanPrimitives.h"

#include <algorithm>
#include <cstring>

namespace {

// Calls look(block) on the blocks from from on, each overlapping the one before by overlap
// bytes and none reaching past until, until look gives an offset or the file (or until) ends.
template <typename Look>
std::optional<std::uint64_t> Forward(BlockReader& file, std::uint64_t from, std::size_t overlap, Look look,
                                     std::uint64_t until = UINT64_MAX)
{
    // One byte more than the overlap is the least a block may hold: a pattern of n bytes has
    // overlap n - 1, so want is n. It also makes the step at the foot of the loop at least one
    // byte, so the loop always moves on.
    const std::size_t want = overlap + 1;
    for (std::uint64_t at = from; at < until;) {
        auto bytes = file.From(at, want);
        // The block is cut at until, so look can't report a match that ends past it. The loop
        // condition keeps until - at from wrapping.
        bytes = bytes.first(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), until - at)));
        // Too few bytes are left, before the file's end or before until, for another whole match.
        if (bytes.size() < want)
            return std::nullopt;
        if (const auto found = look(at, bytes))
            return found;
        // With a 4-byte pattern and a block of 100 bytes at 0, the next block starts at 97: a
        // match at 96 ended inside this block, one at 97 did not.
        at += bytes.size() - overlap;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> FindInFile(BlockReader& file, const char* pattern, std::uint64_t from, std::uint64_t until)
{
    const std::size_t n = std::strlen(pattern);
    // An empty pattern matches where the search starts, if that is not past the file or until. It
    // is dealt with here because n - 1 would wrap below.
    if (n == 0)
        return from <= std::min(file.End(), until) ? std::optional<std::uint64_t>(from) : std::nullopt;
    return Forward(
        file, from, n - 1,
        [&](std::uint64_t at, std::span<const unsigned char> bytes) -> std::optional<std::uint64_t> {
            const unsigned char* hit = FindBytes(bytes.data(), pattern, static_cast<std::ptrdiff_t>(bytes.size()));
            if (hit == nullptr)
                return std::nullopt;
            return at + static_cast<std::uint64_t>(hit - bytes.data());
        },
        until);
}

std::optional<std::uint64_t> FindInFileReverse(BlockReader& file, const char* pattern, std::uint64_t before)
{
    const std::size_t n = std::strlen(pattern);
    // A before past the file's end means the whole file is searched.
    std::uint64_t end = std::min(before, file.End());
    if (n == 0)
        return end;
    for (;;) {
        const BlockReader::Block block = file.Before(end, n);
        if (block.bytes.size() < n)
            return std::nullopt;
        // Blocks are taken from the back, so the last hit in the first block that has one is the
        // last in the range.
        if (const unsigned char* hit =
                FindBytesReverse(block.bytes.data(), pattern, static_cast<std::ptrdiff_t>(block.bytes.size())))
            return block.offset + static_cast<std::uint64_t>(hit - block.bytes.data());
        // At offset 0 nothing is left to read. Otherwise the new end lies below the old one,
        // because the block held at least n bytes, and the search comes to a stop.
        if (block.offset == 0)
            return std::nullopt;
        // An occurrence that starts before this block may end inside it.
        end = block.offset + (n - 1);
    }
}

std::optional<std::uint64_t> NextLineEndInFile(BlockReader& file, std::uint64_t from)
{
    // A line end is looked for as a single byte, so the blocks need no overlap.
    return Forward(
        file, from, 0, [](std::uint64_t at, std::span<const unsigned char> bytes) -> std::optional<std::uint64_t> {
            const auto* lf = static_cast<const unsigned char*>(std::memchr(bytes.data(), '\n', bytes.size()));
            const std::size_t span = lf != nullptr ? static_cast<std::size_t>(lf - bytes.data()) : bytes.size();
            // CR is sought only ahead of the LF found, so the earlier of the two wins; for a CR LF
            // pair the offset is that of the CR.
            const auto* cr = static_cast<const unsigned char*>(std::memchr(bytes.data(), '\r', span));
            const unsigned char* hit = cr != nullptr ? cr : lf;
            if (hit == nullptr)
                return std::nullopt;
            return at + static_cast<std::uint64_t>(hit - bytes.data());
        });
}

std::uint64_t LineStartInFile(BlockReader& file, std::uint64_t offset)
{
    // The byte at offset itself is not looked at: in "ab\ncd" offset 2, the LF, gives 0 and offset
    // 3 gives 3.
    for (std::uint64_t end = offset; end > 0;) {
        const BlockReader::Block block = file.Before(end, 1);
        if (block.bytes.empty())
            return 0;
        const auto size = block.bytes.size();
        const auto* lf = static_cast<const unsigned char*>(::memrchr(block.bytes.data(), '\n', size));
        const unsigned char* from = lf != nullptr ? lf + 1 : block.bytes.data();
        // Only the bytes after the last LF are searched, so a CR found here is the nearer line end
        // and is tested first.
        const auto* cr = static_cast<const unsigned char*>(
            ::memrchr(from, '\r', static_cast<std::size_t>(block.bytes.data() + size - from)));
        if (cr != nullptr)
            return block.offset + static_cast<std::uint64_t>(cr + 1 - block.bytes.data());
        if (lf != nullptr)
            return block.offset + static_cast<std::uint64_t>(lf + 1 - block.bytes.data());
        end = block.offset;
    }
    return 0;
}

std::optional<std::uint64_t> SkipPastBlankInFile(BlockReader& file, std::uint64_t from)
{
    return Forward(
        file, from, 0, [](std::uint64_t at, std::span<const unsigned char> bytes) -> std::optional<std::uint64_t> {
            // Null sends Forward on to the next block.
            const unsigned char* after = SkipPastBlank(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size()));
            if (after == nullptr)
                return std::nullopt;
            return at + static_cast<std::uint64_t>(after - bytes.data());
        });
}
