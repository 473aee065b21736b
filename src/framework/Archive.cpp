// SPDX-License-Identifier: MIT
#include "framework/Archive.h"

#include "framework/CException.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Stores and loads plan values as little-endian bytes, with strings behind a length prefix of one,
// three or seven bytes. The writers append to a memory buffer, while the readers all advance one
// position through the input by way of Take, which checks the bounds. Nothing in the data marks a
// value's type, so a load must read in the order the store wrote.
CArchive::CArchive() : m_mode(Mode::Store) {}

// The input is held as a view, so the caller's bytes must outlive the archive. The name serves the
// error messages.
CArchive::CArchive(std::string_view bytes, std::string fileName)
    : m_mode(Mode::Load), m_input(bytes), m_fileName(std::move(fileName))
{
}

void CArchive::WriteUInt32(std::uint32_t value)
{
    // Shifting sends the lowest byte first whatever the host's byte order: 0x01020304 is stored as
    // 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        m_buffer.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void CArchive::WriteInt32(std::int32_t value)
{
    WriteUInt32(static_cast<std::uint32_t>(value));
}

void CArchive::WriteFloat(float value)
{
    WriteUInt32(std::bit_cast<std::uint32_t>(value));
}

void CArchive::WriteByte(std::uint8_t value)
{
    m_buffer.push_back(static_cast<char>(value));
}

void CArchive::WriteString(std::string_view bytes)
{
    const std::size_t length = bytes.size();
    // Lengths up to 254 take one byte, so 255 is stored as FF FF 00. The second limit stops short
    // of 0xFFFE because ReadString takes that value for the wide-character mark, so 65534 goes out
    // as FF FF FF FE FF 00 00.
    if (length < 0xFF) {
        WriteByte(static_cast<std::uint8_t>(length));
    } else if (length < 0xFFFE) {
        WriteByte(0xFF);
        WriteByte(static_cast<std::uint8_t>(length & 0xFF));
        WriteByte(static_cast<std::uint8_t>(length >> 8));
    } else {
        WriteByte(0xFF);
        WriteByte(0xFF);
        WriteByte(0xFF);
        WriteUInt32(static_cast<std::uint32_t>(length));
    }
    m_buffer.append(bytes);
}

void CArchive::Skip(std::uint64_t count)
{
    // A count past the input is cut to one more than its size, which Take must refuse, so
    // narrowing to size_t cannot turn a huge count into a small one that passes.
    Take(static_cast<std::size_t>(std::min<std::uint64_t>(count, m_input.size() + 1)));
}

std::string CArchive::ReadBytes(std::uint64_t count)
{
    const auto* bytes = Take(static_cast<std::size_t>(std::min<std::uint64_t>(count, m_input.size() + 1)));
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)};
}

const unsigned char* CArchive::Take(std::size_t count)
{
    // The position never passes the input's size, so this subtraction cannot wrap, whereas
    // position plus count could. On failure the position stays put.
    if (m_input.size() - m_position < count)
        throw CException::MalformedAt(m_fileName, m_input.size(),
                                      "the file ends early at byte " + std::to_string(m_input.size()) +
                                          " (it is cut short or is not a plan file)")
            .WithText("台割ファイルを読めません。ファイルが " + std::to_string(m_input.size()) +
                      " バイト目で終わっています (途中で切れているか、台割ファイルではありません)。\n ファイル＝" +
                      m_fileName);
    const auto* p = reinterpret_cast<const unsigned char*>(m_input.data() + m_position);
    m_position += count;
    return p;
}

std::uint32_t CArchive::ReadUInt32()
{
    const unsigned char* p = Take(4);
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::int32_t CArchive::ReadInt32()
{
    return static_cast<std::int32_t>(ReadUInt32());
}

float CArchive::ReadFloat()
{
    return std::bit_cast<float>(ReadUInt32());
}

std::uint8_t CArchive::ReadByte()
{
    return *Take(1);
}

std::string CArchive::ReadString(std::uint64_t most)
{
    // Kept so that a refused string is reported at its prefix, not at the bytes after it.
    const std::uint64_t start = m_position;
    std::uint32_t length = ReadByte();
    if (length == 0xFF) {
        const unsigned char* p = Take(2);
        length = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
        if (length == 0xFFFE) {
            m_position = start;
            Malformed("a wide-character string, which plans never hold", "台割ファイルにはないワイド文字の文字列");
        }
        if (length == 0xFFFF)
            length = ReadUInt32();
    }
    // Checked before the text is taken, so an excessive length is reported as malformed and not as
    // an early end of the file.
    if (length > most) {
        m_position = start;
        Malformed("a string of " + std::to_string(length) + " bytes (at most " + std::to_string(most) + ")",
                  std::to_string(length) + " バイトの文字列 (最大 " + std::to_string(most) + " バイト) ");
    }
    const unsigned char* text = Take(length);
    return std::string(reinterpret_cast<const char*>(text), length);
}

void CArchive::Malformed(const std::string& what, const std::string& japanese) const
{
    throw CException::Malformed(m_fileName, m_position, what, japanese);
}
