// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// An open file read with pread, one block at a time, never past the size it had when opened.
// A read that comes back short (the file shrank) or fails (EIO) is where the file ends, for
// that read and every later one: nothing is mapped, so nothing another process does to the
// file can raise a signal here. The blocks grow from a first 4 KiB (a header is all most
// reads need) to 1 MiB as a search goes on.
class BlockReader {
public:
    // Bytes of the file and the offset of the first of them.
    struct Block {
        std::uint64_t offset = 0;
        std::span<const unsigned char> bytes;
        std::uint64_t End() const { return offset + bytes.size(); }
    };

    BlockReader(int fd, std::uint64_t size);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Where the file ends as far as known: the size at open, or less once a read fell short.
    std::uint64_t End() const { return m_end; }
    // Whether a read fell short of the size at open.
    bool Shortened() const { return m_shortened; }
    // The errno value of a failed read, else 0.
    int Error() const { return m_error; }

    // The bytes [from, to) as far as the file holds them: shorter only where the file ends.
    // Valid until the next call.
    std::span<const unsigned char> Range(std::uint64_t from, std::uint64_t to);
    // At least want bytes from offset on (fewer only where the file ends), often more: the
    // rest of the block that holds them. Valid until the next call.
    std::span<const unsigned char> From(std::uint64_t offset, std::size_t want);
    // At least want bytes just before offset (fewer only at the start of the file), often
    // more: the block that ends at offset, or earlier where the file now ends. Valid until the
    // next call.
    Block Before(std::uint64_t offset, std::size_t want);

private:
    void Load(std::uint64_t from, std::uint64_t to);
    std::size_t NextBlock();

    int m_fd;
    std::uint64_t m_end;
    bool m_shortened = false;
    int m_error = 0;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::uint64_t m_held = 0;    // file offset of the first buffered byte
    std::size_t m_heldBytes = 0; // bytes buffered
    std::size_t m_block = 4096;
};
