// SPDX-License-Identifier: MIT
// Names shown inside a line: control characters and bytes that are not UTF-8 as escapes.
#include "framework/ShownText.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(ShownText, ControlCharactersAndStrayBytesBecomeEscapesAndTheRestStays)
{
    struct Case {
        std::string text, shown;
    };
    for (const Case& c :
         {Case{"/tmp/頁001.eps", "/tmp/頁001.eps"}, Case{"a\nb", "a\\nb"}, Case{"a\rb\tc", "a\\rb\\tc"},
          Case{"\x1b[2J", "\\x1B[2J"}, Case{"a\0b"s, "a\\x00b"}, Case{"del\x7f", "del\\x7F"},
          Case{"c1\xc2\x9b", "c1\\u009B"}, Case{"nbsp\xc2\xa0", "nbsp\xc2\xa0"}, Case{"sjis\x95\x5c", "sjis\\x95\\"},
          Case{"cut\xe3\x81", "cut\\xE3\\x81"}, Case{"long\xc0\xaf", "long\\xC0\\xAF"}, Case{"a\\b", "a\\b"}}) {
        EXPECT_EQ(ShownText(c.text), c.shown) << c.shown;
        EXPECT_EQ(ShownText(c.text).find('\n'), std::string::npos);
    }
}

} // namespace
