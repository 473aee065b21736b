// SPDX-License-Identifier: MIT
#include "JsonWriter.h"

#include "framework/Cp932.h"

#include <charconv>
#include <cstdio>

namespace {

// Builds indented JSON text in a memory buffer and passes it to the stream in blocks of about 64
// KiB. Every value first goes through BeforeValue, which places the comma, line break and
// indentation from the stack of open objects and arrays; a Key does this for the value after it.
// The buffer is checked against this size after a string or a closing bracket, so numbers,
// booleans and nulls wait there until the next such check. Begin and End calls must pair up, and
// Finish has to come last, because it alone writes out the remainder.
constexpr std::size_t kFlushAt = std::size_t{64} << 10;

// The escape of a byte JSON does not take as it stands, or nullptr.
const char* ShortEscape(unsigned char c)
{
    switch (c) {
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    default:
        return nullptr;
    }
}

// Whether the valid UTF-8 at p begins one of the characters U+EF80 to U+EFFF, which stand for a
// byte that is no text (Cp932ToUtf8Lossless): written as an escape, so that it shows.
bool IsByteMarkAt(const unsigned char* p, const unsigned char* end)
{
    return p[0] == 0xEE && end - p >= 3 && (p[1] == 0xBE || p[1] == 0xBF);
}

} // namespace

JsonWriter::JsonWriter(std::ostream& out) : m_out(out)
{
    // The extra 4096 bytes leave room for text that passes the threshold before the next check, so
    // the buffer seldom has to grow.
    m_buffer.reserve(kFlushAt + 4096);
}

// Nothing is written here: text still in the buffer is dropped unless Finish was called.
JsonWriter::~JsonWriter() = default;

void JsonWriter::FlushIfFull()
{
    // The check comes after a whole piece of text, so the buffer may exceed the threshold by the
    // length of that piece.
    if (m_buffer.size() >= kFlushAt) {
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_buffer.clear();
    }
}

void JsonWriter::BeforeValue()
{
    // The key has already placed the separator and been counted, so its value follows ": "
    // directly and must not be counted again.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // The outermost value has no separator and no indentation.
    if (m_levels.empty())
        return;
    Level& level = m_levels.back();
    // The count rises with each element, and only the first goes without a comma. The second
    // member of an object inside an array, two levels deep, gets ",\n" and four spaces.
    m_buffer += level.count++ == 0 ? "\n" : ",\n";
    m_buffer.append(2 * m_levels.size(), ' ');
}

void JsonWriter::Open(char bracket)
{
    BeforeValue();
    m_buffer += bracket;
    // Pushed only after BeforeValue, so that the bracket counts as an element of the enclosing
    // level and its contents start from zero in the new one.
    m_levels.push_back(Level{bracket == '{', 0});
}

void JsonWriter::Close(char bracket)
{
    // Needs an open level, so each Close must answer an Open. The level is removed before the
    // indentation is computed, which lines the closing bracket up with the line that opened it.
    const std::size_t count = m_levels.back().count;
    m_levels.pop_back();
    // An empty one closes on its own line, as "{}" or "[]".
    if (count > 0) {
        m_buffer += '\n';
        m_buffer.append(2 * m_levels.size(), ' ');
    }
    m_buffer += bracket;
    FlushIfFull();
}

void JsonWriter::BeginObject()
{
    Open('{');
}

void JsonWriter::EndObject()
{
    Close('}');
}

void JsonWriter::BeginArray()
{
    Open('[');
}

void JsonWriter::EndArray()
{
    Close(']');
}

void JsonWriter::Key(std::string_view key)
{
    BeforeValue();
    Quoted(key);
    m_buffer += ": ";
    m_afterKey = true;
}

void JsonWriter::Quoted(std::string_view text)
{
    if (!IsValidUtf8(text)) {
        // Rare (a keyword or path taken from a file): the library replaces what does not decode.
        m_buffer += nlohmann::ordered_json(std::string(text))
                        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        return;
    }
    m_buffer += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    // Runs of bytes that stand as they are go in whole.
    const unsigned char* run = p;
    for (; p < end; ++p) {
        const unsigned char c = *p;
        if (c >= 0x20 && c != '"' && c != '\\' && !IsByteMarkAt(p, end))
            continue;
        m_buffer.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (c == 0xEE) {
            // U+EF80 to U+EFFF: EE BE 80 to EE BF BF.
            const unsigned mark = 0xE000 | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", mark);
            m_buffer += escaped;
            p += 2;
        } else if (const char* escape = ShortEscape(c)) {
            m_buffer += escape;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            m_buffer += escaped;
        }
        run = p + 1;
    }
    m_buffer.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
    m_buffer += '"';
}

void JsonWriter::String(std::string_view text)
{
    BeforeValue();
    Quoted(text);
    FlushIfFull();
}

void JsonWriter::Int(std::int64_t value)
{
    BeforeValue();
    // The longest value, the smallest 64-bit integer, takes 20 characters. to_chars adds no
    // terminating null, so the length comes from the returned pointer.
    char digits[24];
    const auto printed = std::to_chars(digits, digits + sizeof digits, value);
    m_buffer.append(digits, printed.ptr);
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    m_buffer += value ? "true" : "false";
}

void JsonWriter::Null()
{
    BeforeValue();
    m_buffer += "null";
}

void JsonWriter::Double(double value)
{
    BeforeValue();
    // The library prints an infinity or NaN as null, which keeps the output valid JSON.
    m_buffer += nlohmann::ordered_json(value).dump();
}

void JsonWriter::Strings(std::span<const std::string> texts)
{
    BeginArray();
    for (const std::string& text : texts)
        String(text);
    EndArray();
}

void JsonWriter::Value(const nlohmann::ordered_json& value)
{
    using Type = nlohmann::ordered_json::value_t;
    // Walks the tree recursively through the public calls, so separators, depth and flushing work
    // as they do for values written directly.
    switch (value.type()) {
    case Type::object:
        BeginObject();
        for (const auto& item : value.items()) {
            Key(item.key());
            Value(item.value());
        }
        EndObject();
        return;
    case Type::array:
        BeginArray();
        for (const auto& item : value)
            Value(item);
        EndArray();
        return;
    case Type::string:
        String(value.get_ref<const std::string&>());
        return;
    // Signed integers only. The library gives unsigned ones a type of their own, and they take the
    // default branch, where a value above the 64-bit signed maximum keeps its digits.
    case Type::number_integer:
        Int(value.get<std::int64_t>());
        return;
    case Type::boolean:
        Bool(value.get<bool>());
        return;
    case Type::null:
        Null();
        return;
    default:
        // Unsigned and floating numbers, and binary values: as the library prints them.
        BeforeValue();
        m_buffer += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        return;
    }
}

void JsonWriter::Finish()
{
    // Belongs after the last End call: it closes no open levels itself. The buffer is written
    // whatever its size, and the stream is flushed too.
    m_buffer += '\n';
    m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    m_buffer.clear();
    m_out.flush();
}
