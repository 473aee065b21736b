// SPDX-License-Identifier: MIT
// The command line's output pair: one description of an output, written as text or as JSON.
#include "Formatter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// An output of each part, as verify and show give theirs: fields, a text-only line, a list of
// lines and a table.
void Describe(Formatter& out, int& textsMade, int& jsonsMade)
{
    out.Field("folder", "/out", "folder: /out");
    // Without a third argument a field has no text form: count and settings appear in the expected
    // JSON and nowhere in the expected text.
    out.Field("count", 2);
    out.Object("settings", [&](JsonWriter& json) {
        json.Key("Y");
        json.Double(1.5);
    });
    out.BeginList("pages");
    for (int page = 1; page <= 2; ++page)
        out.Item(
            [&, page] {
                // Counted inside the callback, so the totals tell which form was really built, not
                // just which was printed.
                ++textsMade;
                return "page " + std::to_string(page) + ": ok";
            },
            [&, page](JsonWriter& json) {
                ++jsonsMade;
                json.Key("page");
                json.Int(page);
            });
    out.EndList();
    // Column widths come from the widest cell, header included: 4 cells for 名前, 4 for 1234, 3 for
    // mid, with two spaces between columns. The 7 is thus padded by three and the centred x by one
    // on each side.
    out.BeginTable("rows", {{"名前", TextAlign::Left}, {"n", TextAlign::Right}, {"mid", TextAlign::Centre}});
    out.Row(
        [&] {
            ++textsMade;
            return std::vector<std::string>{"表紙", "7", "x"};
        },
        MembersOf({{"name", "表紙"}, {"n", 7}}));
    out.Row(
        [&] {
            ++textsMade;
            return std::vector<std::string>{"a", "1234"};
        },
        MembersOf({{"name", "a"}, {"n", 1234}}));
    // A table is closed by EndList too, which lets the text line after it stand outside the rows.
    out.EndList();
    out.Text("formats: all");
    out.Finish();
}

TEST(Formatter, OneDescriptionIsWrittenAsTextOrAsJsonAndOnlyItsFormIsMade)
{
    const struct {
        bool json;
        std::string expected;
        // Two list items and two table rows make four texts. The JSON count stops at two because
        // the rows hand over MembersOf, which has no counter.
        int texts;
        int jsons;
    } cases[] = {
        {false,
         "folder: /out\n"
         "page 1: ok\n"
         "page 2: ok\n"
         // A wide character takes two cells; no line ends in spaces; a short row gets empty cells.
         "名前     n  mid\n"
         "表紙     7   x\n"
         "a     1234\n"
         "formats: all\n",
         4, 0},
        {true,
         "{\n"
         "  \"folder\": \"/out\",\n"
         "  \"count\": 2,\n"
         "  \"settings\": {\n"
         "    \"Y\": 1.5\n"
         "  },\n"
         "  \"pages\": [\n"
         "    {\n"
         "      \"page\": 1\n"
         "    },\n"
         "    {\n"
         "      \"page\": 2\n"
         "    }\n"
         "  ],\n"
         "  \"rows\": [\n"
         "    {\n"
         "      \"name\": \"表紙\",\n"
         "      \"n\": 7\n"
         "    },\n"
         "    {\n"
         "      \"name\": \"a\",\n"
         "      \"n\": 1234\n"
         "    }\n"
         "  ]\n"
         "}\n",
         0, 2},
    };
    for (const auto& c : cases) {
        std::ostringstream written;
        int texts = 0;
        int jsons = 0;
        Describe(*MakeFormatter(c.json, written), texts, jsons);
        EXPECT_EQ(written.str(), c.expected) << (c.json ? "json" : "text");
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(jsons, c.jsons);
        if (c.json) {
            // Parsing and dumping again must give the same bytes, so the layout is that of
            // dump(2). The order folder, count, settings is not alphabetical, so Json has to keep
            // members in the order read.
            EXPECT_EQ(written.str(), Json::parse(written.str()).dump(2) + "\n");
        }
    }
}

TEST(Formatter, AListWithoutAKeyIsTheWholeJsonAndNothingIsAnEmptyObject)
{
    // Finish is called here, after the description, so the lambdas passed in must not call it
    // themselves.
    const auto write = [](auto describe) {
        std::ostringstream written;
        const auto out = MakeJsonFormatter(written);
        describe(*out);
        out->Finish();
        return written.str();
    };
    EXPECT_EQ(write([](Formatter& out) {
                  // An empty key drops the surrounding object, and the array becomes the top level
                  // of the output.
                  out.BeginTable("", {{"a"}});
                  out.Row([] { return std::vector<std::string>{"x"}; }, MembersOf({{"a", "x"}}));
                  out.EndList();
              }),
              "[\n  {\n    \"a\": \"x\"\n  }\n]\n");
    EXPECT_EQ(write([](Formatter& out) {
                  out.BeginList("");
                  out.EndList();
              }),
              "[]\n");
    // Text leaves no trace in JSON, yet the output must still parse, hence the empty object.
    EXPECT_EQ(write([](Formatter& out) { out.Text("only for a person"); }), "{}\n");
}

} // namespace
