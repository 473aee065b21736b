// SPDX-License-Identifier: MIT
// The output for a person: lines as they come, a table aligned once its rows are all known.
#include "Formatter.h"

#include <iostream>
#include <optional>
#include <ostream>

namespace {

// Writes a command's results as plain lines to the given stream and its notes to stderr. List
// items go out as they arrive, while table rows gather in m_table until EndList, since column
// widths depend on every row. Keys and JSON members are dropped here. Row needs a BeginTable
// before it, and the stream must outlive the formatter.
class TextFormatter final : public Formatter {
public:
    explicit TextFormatter(std::ostream& out) : m_out(out) {}

    void Field(std::string_view, const Json&, const std::string& text) override
    {
        if (!text.empty())
            Text(text);
    }
    void Object(std::string_view, const JsonFields&) override {}
    void Text(const std::string& line) override { m_out << line << '\n'; }
    void Note(const std::string& line) override { std::cerr << "foliotag: " << line << '\n'; }

    void BeginList(std::string_view) override {}
    void Item(const std::function<std::string()>& line, const JsonFields&) override { Text(line()); }
    void BeginTable(std::string_view, std::vector<TextColumn> columns) override { m_table.emplace(std::move(columns)); }
    void Row(const std::function<std::vector<std::string>()>& cells, const JsonFields&) override
    {
        m_table->AddRow(cells());
    }
    void EndList() override
    {
        // Plain lists end here too; they never set m_table, so nothing is left to print for them.
        if (m_table) {
            m_out << m_table->Text();
            m_table.reset();
        }
    }
    void Finish() override {}

private:
    std::ostream& m_out;
    std::optional<TextTable> m_table;
};

} // namespace

std::unique_ptr<Formatter> MakeTextFormatter(std::ostream& out)
{
    return std::make_unique<TextFormatter>(out);
}
