// SPDX-License-Identifier: MIT
// The streaming JSON writer against the reference library: values chosen by the input (objects,
// arrays, strings of any bytes, numbers, trees given whole) are written, and what comes out
// parses back equal to the same values made with the library, strings that are not UTF-8 with
// each bad sequence replaced by U+FFFD as the library's dump replaces them. Where no string
// holds one of the characters written as escapes (U+EF80 to U+EFFF), the text is byte for byte
// the library's dump indented by two.

#include "FuzzSupport.h"

#include "JsonWriter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    bool Left() const { return m_at < m_size; }
    std::string Text()
    {
        const std::size_t length = std::min<std::size_t>(Byte() % 24, m_size - std::min(m_at, m_size));
        std::string text(reinterpret_cast<const char*>(m_data + m_at), length);
        m_at += length;
        return text;
    }
    template <typename T> T Number()
    {
        unsigned char raw[sizeof(T)] = {};
        for (unsigned char& b : raw)
            b = Byte();
        T value;
        std::memcpy(&value, raw, sizeof value);
        return value;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The text as the library writes it: bad sequences replaced.
std::string AsWritten(const std::string& text)
{
    return Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

bool HasByteMark(const std::string& text)
{
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) == 0xEE &&
            (static_cast<unsigned char>(text[i + 1]) == 0xBE || static_cast<unsigned char>(text[i + 1]) == 0xBF))
            return true;
    return false;
}

struct Made {
    JsonWriter& writer;
    Input& in;
    bool marks = false;
    int budget = 400;

    std::string Text()
    {
        std::string text = AsWritten(in.Text());
        marks = marks || HasByteMark(text);
        return text;
    }

    // A tree for Value(), with its strings as given, and what it is written as.
    Json Tree(int depth, Json& expected)
    {
        const int kind = in.Byte() % (depth > 0 ? 8 : 6);
        switch (kind) {
        case 0: {
            const std::string text = in.Text();
            const std::string written = AsWritten(text);
            marks = marks || HasByteMark(written);
            expected = written;
            return text;
        }
        case 1:
            expected = in.Number<std::int64_t>();
            return expected;
        case 2:
            expected = in.Number<std::uint64_t>();
            return expected;
        case 3:
            expected = in.Number<double>();
            return expected;
        case 4:
            expected = (in.Byte() & 1) != 0;
            return expected;
        case 5:
            expected = nullptr;
            return expected;
        case 6: {
            Json tree = Json::array();
            expected = Json::array();
            for (int n = in.Byte() % 5; n > 0 && in.Left(); --n) {
                Json item;
                tree.push_back(Tree(depth - 1, item));
                expected.push_back(std::move(item));
            }
            return tree;
        }
        default: {
            Json tree = Json::object();
            expected = Json::object();
            for (int n = in.Byte() % 5; n > 0 && in.Left(); --n) {
                const std::string key = in.Text();
                const std::string written = AsWritten(key);
                Json item;
                Json value = Tree(depth - 1, item);
                // Keys the library would write alike are one key to a reader.
                if (tree.contains(key) || expected.contains(written))
                    continue;
                marks = marks || HasByteMark(written);
                tree[key] = std::move(value);
                expected[written] = std::move(item);
            }
            return tree;
        }
        }
    }

    // One value written, and the same value made with the library.
    Json Value(int depth)
    {
        --budget;
        const int kind = budget <= 0 || depth == 0 ? in.Byte() % 7 : in.Byte() % 10;
        switch (kind) {
        case 0: {
            std::string text = Text();
            writer.String(text); // what the library replaced is valid: the writer takes it as it is
            return text;
        }
        case 1: {
            const std::string raw = in.Text();
            writer.String(raw);
            const std::string text = AsWritten(raw);
            marks = marks || HasByteMark(text);
            return text;
        }
        case 2: {
            const auto value = in.Number<std::int64_t>();
            writer.Int(value);
            return value;
        }
        case 3: {
            const bool value = (in.Byte() & 1) != 0;
            writer.Bool(value);
            return value;
        }
        case 4:
            writer.Null();
            return nullptr;
        case 5: {
            const auto value = in.Number<double>();
            writer.Double(value);
            return value;
        }
        case 6: {
            std::vector<std::string> texts;
            Json expected = Json::array();
            for (int n = in.Byte() % 4; n > 0 && in.Left(); --n) {
                texts.push_back(in.Text());
                expected.push_back(AsWritten(texts.back()));
                marks = marks || HasByteMark(expected.back().get<std::string>());
            }
            writer.Strings(texts);
            return expected;
        }
        case 7: {
            Json expected;
            const Json tree = Tree(3, expected);
            writer.Value(tree);
            return expected;
        }
        case 8: {
            writer.BeginArray();
            Json expected = Json::array();
            for (int n = in.Byte() % 6; n > 0 && in.Left(); --n)
                expected.push_back(Value(depth - 1));
            writer.EndArray();
            return expected;
        }
        default: {
            writer.BeginObject();
            Json expected = Json::object();
            for (int n = in.Byte() % 6; n > 0 && in.Left(); --n) {
                const std::string raw = in.Text();
                const std::string key = AsWritten(raw);
                if (expected.contains(key))
                    continue;
                marks = marks || HasByteMark(key);
                writer.Key(raw);
                expected[key] = Value(depth - 1);
            }
            writer.EndObject();
            return expected;
        }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    std::ostringstream out;
    JsonWriter writer(out);
    Made made{writer, in};
    const Json expected = made.Value(6);
    writer.Finish();
    const std::string written = out.str();

    const bool parses = Json::accept(written);
    if (!parses)
        std::fprintf(stderr, "the written JSON does not parse:\n%s\n", written.c_str());
    FUZZ_CHECK(parses);
    const Json parsed = Json::parse(written);
    // Numbers as the library reads them back (not-a-number is written as null).
    const Json reread = Json::parse(expected.dump());
    if (parsed != reread)
        std::fprintf(stderr, "written:\n%s\nexpected:\n%s\n", written.c_str(), reread.dump(2).c_str());
    FUZZ_CHECK(parsed == reread);
    if (!made.marks)
        FUZZ_CHECK(written == expected.dump(2, ' ', false, Json::error_handler_t::strict) + "\n");
    return 0;
}
