// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Little-endian archive stream with the length-prefixed strings of the plan file. Storing
// appends to a memory buffer (the caller writes it out in one go); loading reads a buffer and
// throws CException "<file>: ends early at byte N" on a read past its end.
class CArchive {
public:
    enum class Mode { Store, Load };

    CArchive();                                             // storing
    CArchive(std::string_view bytes, std::string fileName); // loading

    bool IsStoring() const { return m_mode == Mode::Store; }
    bool IsLoading() const { return m_mode == Mode::Load; }

    void WriteInt32(std::int32_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteFloat(float value);
    void WriteByte(std::uint8_t value);
    void WriteString(std::string_view bytes);
    // The bytes as they are, with no length before them.
    void WriteBytes(std::string_view bytes) { m_buffer.append(bytes); }

    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    float ReadFloat();
    std::uint8_t ReadByte();
    // Refuses a string longer than most as malformed, at its length prefix.
    std::string ReadString(std::uint64_t most = UINT64_MAX);

    // Loading: the bytes not read yet, and whether they begin with bytes (never throws).
    std::uint64_t Remaining() const { return m_input.size() - m_position; }
    bool NextBytesAre(std::string_view bytes) const { return m_input.substr(m_position).starts_with(bytes); }
    // Loading: passes count bytes by; throws as a read does when fewer are left.
    void Skip(std::uint64_t count);
    // Loading: the next count bytes as they are; throws as a read does when fewer are left.
    std::string ReadBytes(std::uint64_t count);

    const std::string& Buffer() const { return m_buffer; }
    std::uint64_t Position() const { return m_position; }
    const std::string& FileName() const { return m_fileName; }

    // A malformed-file error at the current position, in the archive's wording.
    // what in the words of the error, japanese in those of the desktop program's messages.
    [[noreturn]] void Malformed(const std::string& what, const std::string& japanese) const;

private:
    const unsigned char* Take(std::size_t count);

    Mode m_mode;
    std::string m_buffer;
    std::string_view m_input;
    std::uint64_t m_position = 0;
    std::string m_fileName;
};
