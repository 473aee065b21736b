// SPDX-License-Identifier: MIT
#pragma once

#include "JsonWriter.h"
#include "TextTable.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What a command prints on stdout, in the form its caller chose: text for a person, or one JSON
// value for a script (--json, AddJsonFlag). A command gives each part of its output once, in
// both forms, in the order of the JSON, and only the formatter chooses between them; no command
// branches on --json. The JSON is an object of the parts under their keys, or, when the output
// is one list and nothing else (its key empty), that list. It is written as it is made
// (JsonWriter), so a list of a thousand pages costs no tree of values. An item's forms are made
// only when they are written.
class Formatter {
public:
    // Writes the members of one JSON object, Key by Key (the object's braces are the formatter's).
    using JsonFields = std::function<void(JsonWriter&)>;

    virtual ~Formatter() = default;

    // value under key in the JSON; text, when not empty, as a line of the text.
    virtual void Field(std::string_view key, const Json& value, const std::string& text = {}) = 0;
    // An object under key, only in the JSON.
    virtual void Object(std::string_view key, const JsonFields& fields) = 0;
    // A line only in the text.
    virtual void Text(const std::string& line) = 0;
    // A note beside the output, on stderr as "foliotag: <line>", only in the text: the JSON
    // carries what it says in its own members.
    virtual void Note(const std::string& line) = 0;

    // A list under key: Item for each element as it comes, then EndList. In the text each item
    // is a line, written at once; in the JSON an object.
    virtual void BeginList(std::string_view key) = 0;
    virtual void Item(const std::function<std::string()>& line, const JsonFields& fields) = 0;
    // A list under key whose text is a table of the columns (TextTable), written when it ends:
    // Row for each element, then EndList.
    virtual void BeginTable(std::string_view key, std::vector<TextColumn> columns) = 0;
    virtual void Row(const std::function<std::vector<std::string>()>& cells, const JsonFields& fields) = 0;
    virtual void EndList() = 0;

    // Writes what is left (the JSON's closing and its line break). Once, at the end: output
    // cut short by a failure is left unfinished.
    virtual void Finish() = 0;
};

// The text formatter or, with json, the JSON one, writing to out.
std::unique_ptr<Formatter> MakeFormatter(bool json, std::ostream& out);
std::unique_ptr<Formatter> MakeFormatter(bool json);
std::unique_ptr<Formatter> MakeTextFormatter(std::ostream& out);
std::unique_ptr<Formatter> MakeJsonFormatter(std::ostream& out);

// The members of a JSON object made as a tree, for Item or Row.
Formatter::JsonFields MembersOf(Json object);
