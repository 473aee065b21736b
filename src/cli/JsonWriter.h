// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// JSON objects keep their keys in the order they were written.
using Json = nlohmann::ordered_json;

// JSON written as it is made, into a buffer flushed to out as it fills, in the layout the
// program's other JSON has (nlohmann's dump indented by two, bytes that are not UTF-8 replaced
// by U+FFFD), so a large listing costs no tree of values. The one difference: the characters
// U+EF80 to U+EFFF, which stand for stored bytes that are no text (Cp932ToUtf8Lossless), are
// written as escapes ("\uef85"), the same value to a reader. A value inside an object follows
// its Key. Finish writes what is left, with a line break after the outermost value.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view key);

    void String(std::string_view text);
    void Int(std::int64_t value);
    void Bool(bool value);
    void Null();
    // Printed as nlohmann prints a double.
    void Double(double value);
    void Strings(std::span<const std::string> texts);
    // A value made as a tree, written as its dump would write it.
    void Value(const nlohmann::ordered_json& value);

    void Finish();

private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);
    void Quoted(std::string_view text);
    void FlushIfFull();

    struct Level {
        bool object;
        std::size_t count;
    };
    std::ostream& m_out;
    std::string m_buffer;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};
