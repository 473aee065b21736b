// SPDX-License-Identifier: MIT
#include "framework/BlockReader.h"

#include "framework/PerThread.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// Serves ranges of an open file from one buffer that holds a single contiguous stretch of it.
// Range, From and Before clamp the request to m_end, answer from the buffer when it covers the
// request and otherwise have Load refill it, which invalidates spans handed out earlier. A short
// or failed read lowers m_end for good, so later calls see the file end there.
constexpr std::size_t kLargestBlock = std::size_t{256} << 10;

// The buffer the last reader on this thread let go of, kept for the next: a fresh large
// allocation is a fresh mapping, whose pages each fault and are zeroed on first touch.
struct SpareBuffer {
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t capacity = 0;
};

// nullptr when the thread's spare cannot be made (out of memory): nothing is kept then.
SpareBuffer* Spare()
{
    return PerThreadOrNull<SpareBuffer>();
}

} // namespace

// The descriptor is borrowed: the destructor does not close it, so it has to stay open as long as
// the reader is used.
BlockReader::BlockReader(int fd, std::uint64_t size) : m_fd(fd), m_end(size) {}

BlockReader::~BlockReader()
{
    SpareBuffer* spare = Spare();
    if (spare != nullptr && m_capacity > spare->capacity && m_capacity <= kLargestBlock) {
        spare->buffer = std::move(m_buffer);
        spare->capacity = m_capacity;
    }
}

// Successive calls give 4096, 16384, 65536 and then 262144 bytes from there on.
std::size_t BlockReader::NextBlock()
{
    const std::size_t block = m_block;
    m_block = std::min(m_block * 4, kLargestBlock);
    return block;
}

void BlockReader::Load(std::uint64_t from, std::uint64_t to)
{
    to = std::min(to, m_end);
    from = std::min(from, to);
    const auto length = static_cast<std::size_t>(to - from);
    if (length > m_capacity) {
        SpareBuffer* spare = Spare();
        if (spare != nullptr && spare->capacity >= length) {
            m_buffer = std::move(spare->buffer);
            m_capacity = spare->capacity;
            spare->capacity = 0;
        } else {
            m_buffer.reset(new unsigned char[length]);
            m_capacity = length;
        }
    }
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(m_fd, m_buffer.get() + got, length - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                m_error = errno;
            // The file is shorter than it was: it ends here from now on.
            m_end = from + got;
            m_shortened = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    m_held = from;
    m_heldBytes = got;
}

std::span<const unsigned char> BlockReader::Range(std::uint64_t from, std::uint64_t to)
{
    to = std::min(to, m_end);
    if (from >= to)
        return {};
    // Loads exactly what was asked and leaves the block growth to From and Before.
    if (from < m_held || to > m_held + m_heldBytes)
        Load(from, to);
    if (from >= m_held + m_heldBytes)
        return {};
    const std::uint64_t stop = std::min(to, m_held + m_heldBytes);
    return {m_buffer.get() + (from - m_held), static_cast<std::size_t>(stop - from)};
}

std::span<const unsigned char> BlockReader::From(std::uint64_t offset, std::size_t want)
{
    if (offset >= m_end)
        return {};
    // Near the end only the remaining bytes count: with m_end 5000, offset 4900 and want 4096,
    // holding 100 bytes is enough and no reload happens.
    if (offset < m_held || offset + std::min<std::uint64_t>(want, m_end - offset) > m_held + m_heldBytes) {
        const std::uint64_t length = std::max(want, NextBlock());
        Load(offset, offset + std::min(length, m_end - offset));
    }
    if (offset < m_held || offset >= m_held + m_heldBytes)
        return {};
    return {m_buffer.get() + (offset - m_held), static_cast<std::size_t>(m_held + m_heldBytes - offset)};
}

BlockReader::Block BlockReader::Before(std::uint64_t offset, std::size_t want)
{
    // Ends because each short load puts m_end below offset, and the next pass starts from that
    // smaller offset.
    for (;;) {
        offset = std::min(offset, m_end);
        if (offset == 0)
            return {};
        const std::uint64_t need = std::min<std::uint64_t>(want, offset);
        if (offset <= m_held + m_heldBytes && offset - need >= m_held)
            break;
        const std::uint64_t length = std::min<std::uint64_t>(std::max(want, NextBlock()), offset);
        Load(offset - length, offset);
        if (m_held + m_heldBytes == offset)
            break;
        // The file now ends before offset: the block that ends where it ends is read instead.
    }
    // The buffer may reach past offset, so the block is cut there; it starts at the first held
    // byte.
    return {m_held, {m_buffer.get(), static_cast<std::size_t>(offset - m_held)}};
}
