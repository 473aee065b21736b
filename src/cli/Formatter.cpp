// SPDX-License-Identifier: MIT
#include "Formatter.h"

#include <iostream>

// Chooses the output form once, at creation, and lets a finished JSON tree feed the streaming
// writer.
std::unique_ptr<Formatter> MakeFormatter(bool json, std::ostream& out)
{
    return json ? MakeJsonFormatter(out) : MakeTextFormatter(out);
}

std::unique_ptr<Formatter> MakeFormatter(bool json)
{
    return MakeFormatter(json, std::cout);
}

Formatter::JsonFields MembersOf(Json object)
{
    // The callback owns the tree, so it may run after MembersOf returns.
    return [object = std::move(object)](JsonWriter& out) {
        for (const auto& item : object.items()) {
            out.Key(item.key());
            out.Value(item.value());
        }
    };
}
