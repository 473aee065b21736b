// SPDX-License-Identifier: MIT
#include "numbering/stamp/PageBytes.h"

#include "eps/DataSite.h"
#include "eps/FileSearch.h"
#include "eps/ScanPrimitives.h"
#include "framework/PerThread.h"
#include "numbering/stamp/HexDigits.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// Finds, reads and rewrites a page's bytes behind one interface, in a span of memory or through
// file descriptors. FindLast gives the keyword's offset and DataStart turns it into that of the
// first data byte. CopyRange then copies bytes out, because a span from Range lasts only until the
// next call, and Write puts changed bytes at an offset. Resize follows the writes and records the
// size that NewSize returns. Failed writes return false with an errno value, while a short read is
// reported through ReadShort.
std::optional<std::uint64_t> MemoryPage::FindLast(const std::string& keyword, HexDigits*)
{
    const unsigned char* found =
        FindBytesReverse(m_bytes.data(), keyword.c_str(), static_cast<std::ptrdiff_t>(m_bytes.size()));
    if (found == nullptr)
        return std::nullopt;
    return static_cast<std::uint64_t>(found - m_bytes.data());
}

std::span<const unsigned char> MemoryPage::Range(std::uint64_t from, std::uint64_t to)
{
    // Cut to the page's end without an error; a caller that needs every byte compares the sizes,
    // as CopyRange does.
    to = std::min<std::uint64_t>(to, m_bytes.size());
    if (from >= to)
        return {};
    return {m_bytes.data() + from, static_cast<std::size_t>(to - from)};
}

std::optional<std::uint64_t> MemoryPage::HeaderEnd()
{
    return HeaderEndIn(m_bytes);
}

bool MemoryPage::DataEnds(std::uint64_t dataStart)
{
    if (dataStart >= m_bytes.size())
        return false;
    const unsigned char* at = m_bytes.data() + dataStart;
    const auto left = static_cast<std::ptrdiff_t>(m_bytes.size() - dataStart);
    // JPEG data is known by its opening FF D8 and accepted without a search; other data must have
    // the ASCII85 end mark somewhere after its start.
    if (left >= 2 && at[0] == 0xFF && at[1] == 0xD8)
        return true;
    return FindBytes(at, "~>", left) != nullptr;
}

bool MemoryPage::Write(std::uint64_t at, std::span<const unsigned char> bytes, int& error)
{
    // Only a page backed by a vector can grow: 10 bytes written at 95 of a 100-byte page make it
    // 105 long, while a plain span refuses with EFBIG.
    if (at + bytes.size() > m_bytes.size()) {
        if (m_grows == nullptr) {
            error = EFBIG;
            return false;
        }
        m_grows->resize(static_cast<std::size_t>(at + bytes.size()));
        // Resizing may move the vector's storage, so the span is taken again; the old one could
        // point at freed memory.
        m_bytes = *m_grows;
    }
    std::memmove(m_bytes.data() + at, bytes.data(), bytes.size());
    return true;
}

bool MemoryPage::Resize(std::uint64_t size, int& error)
{
    // Asking for the present size succeeds even without a vector, and is still recorded as the new
    // size.
    if (size != m_bytes.size()) {
        if (m_grows == nullptr) {
            error = EFBIG;
            return false;
        }
        m_grows->resize(static_cast<std::size_t>(size));
        m_bytes = *m_grows;
    }
    m_newSize = size;
    return true;
}

bool FilePage::Resize(std::uint64_t size, int& error)
{
    // The file is truncated only when the page writes to it directly; with a sink the size is just
    // recorded.
    if (m_sink == nullptr && ::ftruncate(m_out, static_cast<off_t>(size)) != 0) {
        error = errno;
        return false;
    }
    m_newSize = size;
    return true;
}

std::optional<std::uint64_t> FilePage::FindLast(const std::string& keyword, HexDigits* passing)
{
    // What is known already is used before anything is searched, and keyword is then ignored, so a
    // survey or given offset must belong to the same keyword. A given offset alone adds nothing to
    // passing.
    if (m_survey != nullptr) {
        m_found = m_survey->keywordAt;
        if (passing != nullptr)
            passing->Counted(m_survey->hexBlocks);
    } else if (m_given != nullptr)
        m_found = *m_given;
    else if (passing != nullptr)
        m_found = FindCounting(keyword, *passing);
    else
        m_found = FindInFileReverse(m_reader, keyword.c_str(), m_reader.End());
    return m_found;
}

// As FindInFileReverse searches, each byte counted once on the way.
std::optional<std::uint64_t> FilePage::FindCounting(const std::string& keyword, HexDigits& passing)
{
    const std::size_t n = keyword.size();
    // counted is the lowest offset already passed on. Blocks overlap by n - 1 bytes: after a block
    // starting at 1000 with n = 5, the next search ends at 1004, but only bytes below 1000 are
    // still counted.
    std::uint64_t end = m_reader.End(), counted = end;
    for (;;) {
        const BlockReader::Block block = m_reader.Before(end, n);
        if (block.bytes.size() < n || n == 0)
            return std::nullopt;
        // Counted before the search, so the block with the hit is counted down to its start,
        // including bytes ahead of the keyword.
        if (counted > block.offset && counted <= block.End())
            passing.Passed(block.offset, block.bytes.first(static_cast<std::size_t>(counted - block.offset)));
        counted = block.offset;
        if (const unsigned char* hit =
                FindBytesReverse(block.bytes.data(), keyword.c_str(), static_cast<std::ptrdiff_t>(block.bytes.size())))
            return block.offset + static_cast<std::uint64_t>(hit - block.bytes.data());
        if (block.offset == 0)
            return std::nullopt;
        // An occurrence that starts before this block may end inside it.
        end = block.offset + (n - 1);
    }
}

std::optional<std::uint64_t> FilePage::HeaderEnd()
{
    return HeaderEndIn(m_reader);
}

bool FilePage::Write(std::uint64_t at, std::span<const unsigned char> bytes, int& error)
{
    if (m_sink != nullptr) {
        (*m_sink)(at, bytes);
        return true;
    }
    const unsigned char* data = bytes.data();
    std::size_t length = bytes.size();
    while (length > 0) {
        // pwrite may take only part of the bytes, so the loop goes on with the rest. An
        // interrupted call is repeated, and a result of 0 becomes EIO, as it would otherwise loop
        // forever.
        const ssize_t n = ::pwrite(m_out, data, length, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Needs from <= to, as the length is unsigned. An empty range succeeds and empties out; a short
// one leaves out as it was.
bool CopyRange(PageBytes& bytes, std::uint64_t from, std::uint64_t to, std::vector<unsigned char>& out)
{
    const auto range = bytes.Range(from, to);
    if (range.size() != to - from) {
        bytes.ReadShort();
        return false;
    }
    out.assign(range.begin(), range.end());
    return true;
}

std::vector<unsigned char>& ThreadRows(std::size_t length)
{
    struct Rows {
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char>& rows = PerThread<Rows>().bytes;
    // Bytes from earlier use are not cleared, and a later call on the same thread resizes the
    // buffer an earlier caller may still hold.
    rows.resize(length);
    return rows;
}

// Exactly one line end is skipped, CR LF as two bytes and anything else as one: a 5-byte keyword
// at 100 puts the data at 106, or at 107 after CR LF. The result can lie past the page's end.
std::uint64_t DataStart(std::span<const unsigned char> bytes, std::uint64_t keywordOffset, std::size_t keywordLength)
{
    const std::uint64_t after = keywordOffset + keywordLength;
    if (after + 1 < bytes.size() && bytes[after] == '\r' && bytes[after + 1] == '\n')
        return after + 2;
    return after + 1;
}
