// SPDX-License-Identifier: MIT
// The output for a script: one JSON value, written as it is made.
#include "Formatter.h"

namespace {

// Turns the calls of the Formatter interface into JsonWriter calls. Whether the outermost value is
// an object or an array is settled once, by the first part, and held in m_object until Finish.
class JsonFormatter final : public Formatter {
public:
    explicit JsonFormatter(std::ostream& out) : m_out(out) {}

    void Field(std::string_view key, const Json& value, const std::string&) override
    {
        Part(key);
        m_out.Value(value);
    }
    void Object(std::string_view key, const JsonFields& fields) override
    {
        Part(key);
        Members(fields);
    }
    // Free text is dropped, since anything outside the JSON value would make the output unreadable
    // to a parser.
    void Text(const std::string&) override {}
    void Note(const std::string&) override {}

    void BeginList(std::string_view key) override
    {
        Part(key);
        m_out.BeginArray();
    }
    // The function that makes the text line is never called, so its cost is not spent.
    void Item(const std::function<std::string()>&, const JsonFields& fields) override { Members(fields); }
    void BeginTable(std::string_view key, std::vector<TextColumn>) override { BeginList(key); }
    void Row(const std::function<std::vector<std::string>()>&, const JsonFields& fields) override { Members(fields); }
    void EndList() override { m_out.EndArray(); }

    void Finish() override
    {
        // With no part written the output is still a complete value: an empty object.
        if (!m_begun) {
            m_begun = m_object = true;
            m_out.BeginObject();
        }
        if (m_object)
            m_out.EndObject();
        m_out.Finish();
    }

private:
    // The output is an object unless its first part has no key.
    void Part(std::string_view key)
    {
        if (!m_begun) {
            m_begun = true;
            // BeginTable("") as the first call makes the array itself the outermost value;
            // Field("a", ...) opens an object first.
            m_object = !key.empty();
            if (m_object)
                m_out.BeginObject();
        }
        if (m_object)
            m_out.Key(key);
    }
    void Members(const JsonFields& fields)
    {
        m_out.BeginObject();
        fields(m_out);
        m_out.EndObject();
    }

    JsonWriter m_out;
    bool m_begun = false;
    bool m_object = false;
};

} // namespace

std::unique_ptr<Formatter> MakeJsonFormatter(std::ostream& out)
{
    return std::make_unique<JsonFormatter>(out);
}
