// SPDX-License-Identifier: MIT
// The page's bytes as the stamp reads and changes them: a copy in memory, or a file read in
// blocks and written with pwrite (or handed to a sink).
#pragma once

#include "eps/DataSite.h"
#include "framework/BlockReader.h"
#include "numbering/stamp/Stamp.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class HexDigits;

class PageBytes {
public:
    virtual ~PageBytes() = default;
    virtual std::uint64_t Size() = 0;
    // The last occurrence of the keyword; the bytes the search reads are counted into passing
    // when given.
    virtual std::optional<std::uint64_t> FindLast(const std::string& keyword, HexDigits* passing = nullptr) = 0;
    // The bytes [from, to) as far as the page holds them. Valid until the next call.
    virtual std::span<const unsigned char> Range(std::uint64_t from, std::uint64_t to) = 0;
    // Where no image byte can come before (HeaderEndIn).
    virtual std::optional<std::uint64_t> HeaderEnd() = 0;
    // Whether ASCII85 or JPEG data from dataStart ends in the page (TextDataEnds).
    virtual bool DataEnds(std::uint64_t dataStart) = 0;
    // The bytes written at offset; false with the errno value in error when they could not be.
    virtual bool Write(std::uint64_t at, std::span<const unsigned char> bytes, int& error) = 0;
    // A range read came back shorter than the file was: the file got shorter while it was read.
    virtual void ReadShort() {}
    // The page cut or grown to size bytes, once the bytes from its first change to its new end are
    // written; false with the errno value in error.
    virtual bool Resize(std::uint64_t size, int& error) = 0;
    // The size Resize gave the page; none while it keeps its length.
    virtual std::optional<std::uint64_t> NewSize() const { return std::nullopt; }
};

class MemoryPage final : public PageBytes {
public:
    explicit MemoryPage(std::span<unsigned char> bytes, std::vector<unsigned char>* grows = nullptr)
        : m_bytes(bytes), m_grows(grows)
    {
    }
    std::uint64_t Size() override { return m_bytes.size(); }
    std::optional<std::uint64_t> FindLast(const std::string& keyword, HexDigits* passing = nullptr) override;
    std::span<const unsigned char> Range(std::uint64_t from, std::uint64_t to) override;
    std::optional<std::uint64_t> HeaderEnd() override;
    bool DataEnds(std::uint64_t dataStart) override;
    bool Write(std::uint64_t at, std::span<const unsigned char> bytes, int& error) override;
    // A copy in memory keeps its length unless it is a vector the page may resize.
    bool Resize(std::uint64_t size, int& error) override;
    std::optional<std::uint64_t> NewSize() const override { return m_newSize; }

private:
    std::span<unsigned char> m_bytes;
    std::vector<unsigned char>* m_grows;
    std::optional<std::uint64_t> m_newSize;
};

// A page's file: searched and read in blocks through one descriptor (the copy, or the source
// it was copied from, whose bytes are the same and already in the page cache), the changed
// rows written into the copy with pwrite, or handed to a sink. When the file read from turns
// out shorter than the copy, nothing more is written and Retry() tells the caller to read the
// copy itself.
class FilePage final : public PageBytes {
public:
    // With found, the keyword's last occurrence is known already; with survey, that and the
    // hex digits' counts.
    FilePage(int readFrom, int writeTo, std::uint64_t size, const StampSink* sink = nullptr,
             const std::optional<std::uint64_t>* found = nullptr, const PageSurvey* survey = nullptr)
        : m_reader(readFrom, size), m_out(writeTo), m_sink(sink), m_given(found), m_survey(survey)
    {
    }
    bool Retry() const { return m_retry; }
    bool Shortened() const { return m_reader.Shortened(); }
    int ReadError() const { return m_reader.Error(); }
    // Where the search found the keyword, once it searched.
    std::optional<std::uint64_t> Found() const { return m_found; }

    std::uint64_t Size() override { return m_reader.End(); }
    std::optional<std::uint64_t> FindLast(const std::string& keyword, HexDigits* passing = nullptr) override;
    std::span<const unsigned char> Range(std::uint64_t from, std::uint64_t to) override
    {
        return m_reader.Range(from, to);
    }
    std::optional<std::uint64_t> HeaderEnd() override;
    bool DataEnds(std::uint64_t dataStart) override { return TextDataEnds(m_reader, dataStart); }
    bool Write(std::uint64_t at, std::span<const unsigned char> bytes, int& error) override;
    void ReadShort() override { m_retry = true; }
    // A sink is told the size by NewSize only.
    bool Resize(std::uint64_t size, int& error) override;
    std::optional<std::uint64_t> NewSize() const override { return m_newSize; }

private:
    std::optional<std::uint64_t> FindCounting(const std::string& keyword, HexDigits& passing);

    BlockReader m_reader;
    int m_out;
    const StampSink* m_sink;
    const std::optional<std::uint64_t>* m_given;
    const PageSurvey* m_survey;
    std::optional<std::uint64_t> m_found;
    bool m_retry = false;
    std::optional<std::uint64_t> m_newSize;
};

// The bytes [from, to) copied out of the page, or false (the page told it read short) when the
// page ends before to.
bool CopyRange(PageBytes& bytes, std::uint64_t from, std::uint64_t to, std::vector<unsigned char>& out);

// A buffer kept for the thread's next page: a fresh large allocation faults in every page again.
std::vector<unsigned char>& ThreadRows(std::size_t length);
